#pragma once
// Every platform service of the windows that would block, leave the process
// or depend on the machine goes through here: message and question boxes,
// file dialogs, opening a URL, starting a program, whether a notification
// area exists, and the clock. The program installs the Qt services; tests
// install a fake that records what was asked and answers at once, so no test
// ever waits in a dialog's exec().
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QDialog;
class QFileDialog;
class QFontMetrics;
class QWidget;

namespace ui {

class UiServices {
public:
    virtual ~UiServices() = default;

    // The program's own message box (one button "确认"), modal; returns when
    // the user has closed it.
    virtual void MessageBox(QWidget* owner, const QString& text, const QString& caption) = 0;
    // A standard message box with one OK button that does not block: the
    // call returns at once, the box stays until the user closes it.
    virtual void Inform(QWidget* owner, const QString& text, const QString& caption) = 0;
    // The same box; closed runs on the main thread once it is gone, in
    // whatever way (a worker that waits for the box waits on it). Services
    // that cannot tell take the box as gone once it is shown.
    virtual void InformThen(QWidget* owner, const QString& text, const QString& caption,
                            std::function<void()> closed)
    {
        Inform(owner, text, caption);
        closed();
    }
    // A standard question with OK and Cancel, no icon, modal; true for OK.
    virtual bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption) = 0;
    // A yes/no question owned by owner (kept above it) that does not block;
    // answer runs later on the main thread, exactly once (false when closed
    // otherwise). Returns the box while it is shown, so the owner can close
    // it as "No"; null where the services show none of their own.
    virtual QDialog* AskYesNoLater(QWidget* owner, const QString& text, const QString& caption,
                                   std::function<void(bool yes)> answer) = 0;
    // The application's standard error box, modal.
    virtual void ErrorBox(QWidget* owner, const QString& text) = 0;

    // Shows a window of the program's own (the configuration wizard, ...)
    // modally and returns its result code. The fake shows it without a
    // modal loop and returns a scripted code, so a test can drive it.
    virtual int RunModal(QDialog& dialog) = 0;
    // The same for a window of the program's own that is no dialog (the
    // message window): shown application-modal until it is closed or hidden.
    // The program's services use this loop; the fake shows the form without
    // one and calls onModalForm.
    virtual void RunModalForm(QWidget& form);

    // File dialogs; an empty result is a cancel. filter is in Qt's form
    // ("desc (*.X)", several joined by ";;").
    virtual QString OpenFileName(QWidget* owner, const QString& title, const QString& dir, const QString& filter) = 0;
    virtual QString SaveFileName(QWidget* owner, const QString& title, const QString& dir, const QString& filter,
                                 const QString& proposedName) = 0;
    // A program to start: the dialog lists folders and the files the user
    // may execute, whatever their names (programs here have no extension);
    // description names them in the dialog.
    virtual QString OpenProgramName(QWidget* owner, const QString& title, const QString& dir,
                                    const QString& description);

    // Opens an http, https or mailto URL with the desktop's handler; false
    // when it was refused or the scheme is another.
    virtual bool OpenUrl(const QUrl& url) = 0;
    // Starts an executable (an absolute path) detached with its arguments,
    // without a shell; false when it did not start.
    virtual bool StartProgram(const QString& program, const QStringList& arguments, const QString& workDir) = 0;

    // Whether the desktop has a notification area.
    virtual bool TrayAvailable() = 0;
    // The local date and time now.
    virtual QDateTime Now() = 0;
};

// The dialog OpenProgramName shows, not yet shown: executable files and
// every folder, no name filter, the dialog's own widgets (the desktop's
// dialog would not keep to the executable files).
std::unique_ptr<QFileDialog> MakeProgramDialog(QWidget* owner, const QString& title, const QString& dir,
                                               const QString& description);

// A box's text as it fits a screen: each line broken into lines no wider
// than maxWidth (at a blank where the line has one, else between
// characters), at most maxLines of them; text cut there ends in "...".
QString FitBoxText(const QString& text, const QFontMetrics& metrics, int maxWidth, int maxLines);

// The services in force: the Qt services unless a test installed others.
UiServices& Services();
// Installs services (not owned); nullptr goes back to the Qt services.
void SetServices(UiServices* services);

} // namespace ui
