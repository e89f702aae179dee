#pragma once
// A command script the program runs against its own main window when the
// environment variable QUILLRANE_UI_SCRIPT names one: the hook by which the
// test of the real executable drives it like a user. One command a line:
//   wait MS            pause
//   waitfile PATH      pause until the file exists (at most a minute)
//   trigger NAME       trigger the menu item or click the button of that name
//   close              close the main window as its close button does
//   grab PATH          save a picture of the main window
//   report PATH        write the window's caption, whether it is shown, and
//                      the page shown, one a line
//   maxrestore         press the caption's maximise/restore button
//   geometry PATH      write the window's x, y, width and height, then
//                      "flag" or "noflag" (the form's own maximised flag)
//                      and "state" or "nostate" (the window's state)
// Lines that are empty or begin with "#" are skipped.
#include <QString>

namespace ui {

class TfrmReport;

void RunCommandScript(TfrmReport& window, const QString& path);

} // namespace ui
