#include "gui/about/about_box.h"

#include "build_settings.h"
#include "gui/about/about_pictures.h"
#include "gui/about/donation_address.h"
#include "gui/common/app_context.h"
#include "gui/common/centre_on_screen.h"
#include "gui/common/clickable_label.h"
#include "gui/common/design_font.h"
#include "gui/common/fixed_colours.h"
#include "gui/common/twips.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QUrl>

namespace l2h::ui {

namespace {

const QColor kBackground(187, 206, 230);

} // namespace

AboutBox::AboutBox(AppContext& context, QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_context(context) {
    setObjectName(QStringLiteral("About"));
    setWindowTitle(QStringLiteral("About"));
    setFixedColours(this, Qt::black, kBackground, Fill::Own);
    setFixedSize(twipsX(this, 4455), twipsY(this, 2025));

    auto* icon = new ClickableLabel(this);
    icon->setObjectName(QStringLiteral("Image1"));
    icon->setGeometry(twipsRect(this, 240, 120, 240, 240));
    const QIcon appIcon = windowIcon(); // the main window's, else the program's
    icon->setPixmap(appIcon.isNull() ? aboutIconPicture(icon->size(), devicePixelRatioF())
                                     : appIcon.pixmap(icon->size()));

    m_title = new ClickableLabel(QStringLiteral("appname"), this);
    m_title->setObjectName(QStringLiteral("Label1_0"));
    m_title->setGeometry(twipsRect(this, 255, 195, 3975, 375));
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(designFont(QStringLiteral("Arial"), 12.75, true));
    setFixedColours(m_title, QColor(0, 0, 192), kBackground);

    auto* website = new ClickableLabel(
        QStringLiteral("Website @: ") + QString::fromUtf8(build::kMakerWebsite), this);
    website->setObjectName(QStringLiteral("Label2_0"));
    website->setGeometry(twipsRect(this, 90, 645, 4335, 255));
    auto* mail =
        new ClickableLabel(QStringLiteral("mail : ") + QString::fromUtf8(build::kMakerMail), this);
    mail->setObjectName(QStringLiteral("Label2_3"));
    mail->setGeometry(twipsRect(this, 0, 1020, 4455, 255));
    for (auto* line : {website, mail}) {
        line->setAlignment(Qt::AlignCenter);
        line->setFont(designFont(QStringLiteral("Tahoma"), 8.25, true));
        connect(line, &ClickableLabel::clicked, this, &QDialog::accept);
    }
    setFixedColours(website, Qt::black, kBackground);
    setFixedColours(mail, QColor(192, 0, 0), kBackground);
    // The icon and the title are labels only to keep their clicks from the background, which
    // closes the box; they and the contact lines keep the ordinary pointer.
    for (ClickableLabel* label : {icon, m_title, website, mail}) {
        label->unsetCursor();
    }

    auto* donate = new ClickableLabel(this);
    donate->setObjectName(QStringLiteral("Image4"));
    donate->setGeometry(twipsRect(this, 1755, 1425, 930, 465));
    donate->setPixmap(donationButtonPicture(donate->size(), devicePixelRatioF()));
    donate->setToolTip(QStringLiteral("Donate"));
    connect(donate, &ClickableLabel::clicked, this, &AboutBox::openDonationPage);
}

void AboutBox::openDonationPage() {
    if (m_context.platform == nullptr) {
        return;
    }
    // The browser gets the address as built; QUrl may only write "%2e" back as "." (the same
    // address by the URL rules). Nothing is reported when the browser does not open.
    const QUrl url = QUrl::fromEncoded(donationAddress(), QUrl::StrictMode);
    if (url.isValid()) {
        (void)m_context.platform->openUrl(url);
    }
}

bool AboutBox::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        m_title->setText(titleString());
    }
    return QDialog::event(event);
}

void AboutBox::showEvent(QShowEvent* event) {
    // Shown counts as activated, even where the window manager does not activate it.
    m_title->setText(titleString());
    QDialog::showEvent(event);
    centreOnScreen(this);
}

void AboutBox::mousePressEvent(QMouseEvent* event) {
    // A click on the background closes the box.
    if (event->button() == Qt::LeftButton) {
        event->accept();
        accept();
        return;
    }
    QDialog::mousePressEvent(event);
}

void openAboutBox(QWidget* parent, AppContext& context) {
    AboutBox box(context, parent);
    box.exec();
}

} // namespace l2h::ui
