// gui/about: the about box: the title line, the maker's web and mail lines, and the donation
// picture that opens the payment service's donation page (donation_address.h) in the user's
// browser; the pictures are drawn (about_pictures.h). It depends on the build settings and
// gui/common only, never on the main window or another window, nor on cli/.
#pragma once

#include <QDialog>

class QWidget;

namespace l2h::ui {
class ClickableLabel;
struct AppContext;

// Shows the about box modally over `parent`.
void openAboutBox(QWidget* parent, AppContext& context);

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

} // namespace l2h::ui
