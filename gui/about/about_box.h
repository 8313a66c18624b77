// ui/about: the about box: the title line, the maker's web and mail lines, and the donation
// picture that opens the payment service's donation page in the user's browser. It depends
// on the build settings and the desktop seam only, never on the main window.
#pragma once

#include <QByteArray>
#include <QDialog>
#include <QPixmap>

#include <string>
#include <string_view>

class QWidget;

namespace l2h::ui {
class ClickableLabel;
struct AppContext;

// Shows the about box modally over `parent`.
void openAboutBox(QWidget* parent, AppContext& context);

// The donation page: "https://" host "/xclick/" then business=<account>, no_shipping=0,
// no_note=1, tax=0 and currency_code=EUR joined by "&". The account is a mail address
// written with "%40" for "@" and "%2e" for each "."; any other character outside letters,
// digits, "-", "_" and "~" is percent-encoded too, so it can never add a parameter.
std::string donationAddress(std::string_view host, std::string_view account);
// The address for this build's payment host and account.
QByteArray donationAddress();

class AboutBox : public QDialog {
    Q_OBJECT
public:
    AboutBox(AppContext& context, QWidget* parent);

    // The donation picture's click: opens the page, again on every click; a failure is
    // silent.
    void openDonationPage();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    AppContext& m_context;
    ClickableLabel* m_title = nullptr;
};

// The pictures, drawn: the program's icon and the donation button.
QPixmap aboutIconPicture(QSize size, qreal devicePixelRatio = 1.0);
QPixmap donationButtonPicture(QSize size, qreal devicePixelRatio = 1.0);

} // namespace l2h::ui
