// ui/about: the about box with the title, the maker's contact lines and the donation link.
#pragma once

class QWidget;

namespace l2h::ui {
struct AppContext;
// Shows the about box modally over `parent`.
void openAboutBox(QWidget* parent, AppContext& context);
} // namespace l2h::ui
