// Renders one SVG icon to square PNGs for the hicolor icon theme:
//   l2h_render_icon ICON.svg OUTPUT-FOLDER NAME SIZE...
// writes OUTPUT-FOLDER/<SIZE>x<SIZE>/apps/NAME.png for each size. Runs at build time, so it
// needs no screen: it picks the offscreen platform unless one is set.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "l2h_render_icon: %s\n", qPrintable(message));
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: l2h_render_icon ICON.svg OUTPUT-FOLDER NAME SIZE...\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The icon's lettering needs the font database, which only a GUI application has.
    QGuiApplication app(argc, argv);

    const QString source = QString::fromLocal8Bit(argv[1]);
    const QString outputFolder = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);

    std::vector<int> sizes;
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QString::fromLocal8Bit(argv[i]).toInt(&ok);
        if (!ok || size < 1 || size > 4096) {
            return fail(
                QStringLiteral("not an icon size: %1").arg(QString::fromLocal8Bit(argv[i])));
        }
        sizes.push_back(size);
    }

    QSvgRenderer renderer(source);
    if (!renderer.isValid()) {
        return fail(QStringLiteral("cannot read the SVG file %1").arg(source));
    }

    for (const int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                                   QPainter::SmoothPixmapTransform);
            renderer.render(&painter, QRectF(0, 0, size, size));
        }
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(outputFolder).arg(size);
        if (!QDir().mkpath(folder)) {
            return fail(QStringLiteral("cannot create the folder %1").arg(folder));
        }
        const QString target = QStringLiteral("%1/%2.png").arg(folder, name);
        if (!image.convertToFormat(QImage::Format_ARGB32).save(target, "PNG")) {
            return fail(QStringLiteral("cannot write %1").arg(target));
        }
    }
    return EXIT_SUCCESS;
}
