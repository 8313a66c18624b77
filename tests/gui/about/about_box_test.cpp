// The about box: the donation address byte for byte, the click that hands it to the browser,
// the title line on activation, and which clicks close the box.
#include "gui/about/about_box.h"
#include "gui/about/donation_address.h"

#include "build_settings.h"
#include "gui/common/app_context.h"
#include "tests/gui/dark_palette.h"
#include "tests/support/fake_platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

namespace l2h::ui {
namespace {

TEST(DonationAddress, IsBuiltExactly) {
    const struct {
        const char* host;
        const char* account;
        const char* address;
    } cases[] = {
        {"payments.example.com", "donations@example.org",
         "https://payments.example.com/xclick/business=donations%40example%2eorg"
         "&no_shipping=0&no_note=1&tax=0&currency_code=EUR"},
        {"pay.example.net", "first.last@mail.example.co.uk",
         "https://pay.example.net/xclick/business=first%2elast%40mail%2eexample%2eco%2euk"
         "&no_shipping=0&no_note=1&tax=0&currency_code=EUR"},
        // An account can never add or change a parameter.
        {"pay.example.net", "a&tax=1@x.org",
         "https://pay.example.net/xclick/business=a%26tax%3d1%40x%2eorg"
         "&no_shipping=0&no_note=1&tax=0&currency_code=EUR"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(donationAddress(c.host, c.account), c.address);
    }
    // The form without arguments must give the same bytes as the other one fed with the build
    // settings.
    EXPECT_EQ(donationAddress().toStdString(),
              donationAddress(build::kPaymentHost, build::kPaymentAccount));
}

// The context points at the fake platform, so opened addresses and messages are recorded for the
// tests to inspect. The box is declared last and therefore destroyed first, while the context and
// platform it was built with still exist.
class AboutBoxTest : public ::testing::Test {
protected:
    AboutBoxTest() { context.platform = &platform; }

    // May be called again within a test: the new box is built before the assignment destroys the
    // old one. EXPECT is used because a gtest ASSERT cannot return from a function that has a
    // result.
    AboutBox& open() {
        box = std::make_unique<AboutBox>(context, nullptr);
        box->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        return *box;
    }
    // Looks a child up by object name and type. A child of another type counts as missing, which
    // is recorded as a failure without ending the test.
    template <typename T = QWidget> T* control(const char* name) const {
        T* widget = box->findChild<T*>(QString::fromLatin1(name));
        if (widget == nullptr) {
            ADD_FAILURE() << "no control " << name;
        }
        return widget;
    }

    test::FakePlatform platform;
    AppContext context;
    std::unique_ptr<AboutBox> box;
};

TEST_F(AboutBoxTest, ShowsTitleContactLinesAndPictures) {
    AboutBox& about = open();
    EXPECT_EQ(about.windowTitle(), "About");
    const int dpi = about.logicalDpiX();
    // A twip is 1/1440 inch. At 96 dpi a pixel is 15 twips, so 4455 by 2025 twips becomes 297 by
    // 135 pixels; going through the window's own dpi keeps the checks valid on other screens.
    auto px = [dpi](int twips) { return qRound(twips * dpi / 1440.0); };
    EXPECT_EQ(about.size(), QSize(px(4455), px(2025)));
    // Equal limits mean that the window cannot be resized.
    EXPECT_EQ(about.minimumSize(), about.maximumSize());
    // The mask strips the hint flags and leaves the window type.
    EXPECT_EQ(about.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(about.palette().color(QPalette::Window), QColor(187, 206, 230));

    const struct {
        const char* name;
        QRect place;
        QString text;
        QColor colour;
        qreal points;
    } labels[] = {
        {"Label1_0", QRect(px(255), px(195), px(3975), px(375)), titleString(), QColor(0, 0, 192),
         12.75},
        {"Label2_0", QRect(px(90), px(645), px(4335), px(255)),
         QStringLiteral("Website @: ") + QString::fromUtf8(build::kMakerWebsite), Qt::black, 8.25},
        {"Label2_3", QRect(0, px(1020), px(4455), px(255)),
         QStringLiteral("mail : ") + QString::fromUtf8(build::kMakerMail), QColor(192, 0, 0), 8.25},
    };
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = control<QLabel>(l.name);
        EXPECT_EQ(label->geometry(), l.place);
        EXPECT_EQ(label->text(), l.text);
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_EQ(label->palette().color(QPalette::WindowText), l.colour);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().pointSizeF(), l.points);
    }
    EXPECT_EQ(control("Image1")->geometry(), QRect(px(240), px(120), px(240), px(240)));
    EXPECT_EQ(control("Image4")->geometry(), QRect(px(1755), px(1425), px(930), px(465)));
    EXPECT_FALSE(control<QLabel>("Image1")->pixmap().isNull());
    EXPECT_FALSE(control<QLabel>("Image4")->pixmap().isNull());
}

TEST_F(AboutBoxTest, StaysReadableUnderADarkTheme) {
    // Made before the box, so the box is built under the dark palette.
    const test::DarkTheme dark;
    open();
    const QStringList unreadable = test::unreadableText(*box);
    EXPECT_TRUE(unreadable.isEmpty()) << unreadable.join(QStringLiteral(", ")).toStdString();
}

TEST_F(AboutBoxTest, TitleLineIsSetOnEveryActivation) {
    open();
    auto* title = control<QLabel>("Label1_0");
    EXPECT_EQ(title->text(), titleString());
    // A wrong text is planted first, so the right one can only come from handling the event. The
    // event is sent straight to the box and does not depend on the window manager giving it focus.
    title->setText(QStringLiteral("appname"));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(box.get(), &activate);
    EXPECT_EQ(title->text(), QStringLiteral(" Quillmoor.Latin2Hellas v1.6"));
}

TEST_F(AboutBoxTest, WhichClicksCloseTheBox) {
    const struct {
        const char* name; // nullptr: the background
        bool closes;
    } cases[] = {
        {nullptr, true},     {"Label2_0", true}, {"Label2_3", true},
        {"Label1_0", false}, {"Image1", false},  {"Image4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name ? c.name : "background");
        // Each case gets a new box, because the click before may have closed the last one. The
        // platform is not renewed, so its opened addresses add up over the six cases.
        open();
        QWidget* target = c.name ? control(c.name) : box.get();
        // The background: a corner with no control.
        const QPoint at = c.name ? target->rect().center() : QPoint(box->width() - 3, 3);
        // Proves that the point really hits the background, so a changed layout cannot turn this
        // into a click on a label.
        if (c.name == nullptr) {
            ASSERT_EQ(box->childAt(at), nullptr);
        }
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
        EXPECT_EQ(box->isVisible(), !c.closes);
        if (c.closes) {
            EXPECT_EQ(box->result(), QDialog::Accepted);
        }
    }
    EXPECT_EQ(platform.openedUrls.size(), 1u) << "only the donation picture opens the page";
}

TEST_F(AboutBoxTest, EachDonationClickOpensThePageAgainAndFailuresAreSilent) {
    open();
    // The opening is made to fail, yet the attempts are still recorded, so two clicks must leave
    // two entries and no message.
    platform.openUrlSucceeds = false;
    QTest::mouseClick(control("Image4"), Qt::LeftButton);
    QTest::mouseClick(control("Image4"), Qt::LeftButton);
    ASSERT_EQ(platform.openedUrls.size(), 2u);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(box->isVisible()) << "the about box stays open";
    const QByteArray address = donationAddress();
    for (const QUrl& url : platform.openedUrls) {
        // StrictMode rejects a malformed address instead of repairing it, so a badly encoded one
        // could not pass as equal.
        EXPECT_EQ(url, QUrl::fromEncoded(address, QUrl::StrictMode));
        // QUrl writes "%2e" back as "."; by the URL rules that is the same address.
        EXPECT_EQ(url.toEncoded(), QByteArray(address).replace("%2e", "."));
        EXPECT_EQ(QByteArray::fromPercentEncoding(url.toEncoded()),
                  QByteArray::fromPercentEncoding(address));
    }
}

// Receives what QDesktopServices hands to the browser.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // Qt calls this slot by name, so it must match the "open" given to setUrlHandler. That lookup
    // needs Q_OBJECT and the .moc include at the end.
    void open(const QUrl& url) { urls << url; }
};

TEST_F(AboutBoxTest, TheRealDesktopHandsTheAddressToTheBrowser) {
    DesktopPlatform desktop;
    context.platform = &desktop;
    UrlCatcher catcher;
    // From here Qt passes https addresses to the catcher and starts no browser.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
    open();
    QTest::mouseClick(control("Image4"), Qt::LeftButton);
    QTest::mouseClick(control("Image4"), Qt::LeftButton);
    // Removed before the first ASSERT, which could leave the test early with the handler still
    // pointing at a destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromEncoded(donationAddress(), QUrl::StrictMode));
    EXPECT_EQ(catcher.urls[0].host(), QString::fromUtf8(build::kPaymentHost));
    EXPECT_EQ(catcher.urls[0].scheme(), "https");
}

TEST_F(AboutBoxTest, OpensModally) {
    bool wasModal = false;
    // openAboutBox blocks while the box is open, so the checks must be queued beforehand. The
    // timer fires once the box's own event loop runs, and closing the box there lets the call
    // return.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        wasModal = modal->isModal() && modal->windowTitle() == "About";
        modal->close();
    });
    openAboutBox(nullptr, context);
    EXPECT_TRUE(wasModal);
}

} // namespace
} // namespace l2h::ui

#include "about_box_test.moc"
