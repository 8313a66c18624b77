// ui/alphabet: the alphabet editor, where the user names, stores or drops an alphabet.
#pragma once

namespace l2h::ui {
class Form1;
struct AppContext;
// Shows the editor modally over the main window.
void openAlphabetEditor(Form1& mainWindow, AppContext& context);
} // namespace l2h::ui
