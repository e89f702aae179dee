#pragma once
// The program's entry: the single-instance guard, the application, the main
// window and its hidden start, the message loop and the end.
class QTranslator;

namespace ui {

// Runs the program with its command line; returns the process's exit code.
int ProgramEntry(int argc, char** argv);

// The windows ask for the Song faces by their Chinese names; these stand
// for them where the machine has no such face.
void InstallFontSubstitutes();

// Loads Qt's own Chinese texts (the standard buttons, the file dialogs) from
// Qt's translations folder into translator; false when they are not there.
bool LoadQtTranslation(QTranslator& translator);

} // namespace ui
