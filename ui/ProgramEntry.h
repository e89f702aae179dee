#pragma once
// The program's entry: the single-instance guard, the application, the main
// window and its hidden start, the message loop and the end.
namespace ui {

// Runs the program with its command line; returns the process's exit code.
int ProgramEntry(int argc, char** argv);

// The windows ask for the Song faces by their Chinese names; these stand
// for them where the machine has no such face.
void InstallFontSubstitutes();

} // namespace ui
