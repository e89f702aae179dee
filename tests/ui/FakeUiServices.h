#pragma once
// UI services for tests: every box and dialog is recorded and answered at
// once from scripted answers, so no test waits in exec(). Installed for the
// whole test program by its main; a test resets it with Reset().
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <deque>
#include <functional>
#include <vector>

#include "ui/UiServices.h"

namespace uitest {

struct RecordedBox {
    QString kind;      // "message", "inform", "okcancel", "yesno", "error"
    QString text;
    QString caption;
    QWidget* owner = nullptr;   // recorded for the questions
};

struct RecordedDialog {
    QString kind;      // "open", "save", "program" (filter: the description)
    QString title;
    QString dir;
    QString filter;
    QString proposedName;
};

class FakeUiServices : public ui::UiServices {
public:
    // Scripted answers, used in order; when a queue is empty: OK / yes /
    // cancelled dialog.
    std::deque<bool> okCancelAnswers;
    std::deque<bool> yesNoAnswers;
    std::deque<QString> fileAnswers;
    bool trayAvailable = false;
    bool urlResult = true;
    bool startResult = true;
    QDateTime now = QDateTime(QDate(2026, 12, 21), QTime(9, 30, 0));
    // When set, yes/no questions are kept unanswered here until a test
    // answers them.
    bool holdYesNo = false;
    std::vector<std::function<void(bool)>> heldAnswers;
    // When set, boxes shown with InformThen stay open until a test closes
    // them.
    bool holdInform = false;
    std::vector<std::function<void()>> heldInforms;

    // RunModal shows the dialog (not modal), calls onModal with it, which
    // may drive it, and returns modalResult.
    std::function<void(QDialog&)> onModal;
    int modalResult = 0;
    std::vector<QString> modals;   // objectNames of the dialogs run
    // RunModalForm shows the form (not modal), records its objectName in
    // modals and calls onModalForm with it.
    std::function<void(QWidget&)> onModalForm;

    std::vector<RecordedBox> boxes;
    std::vector<RecordedDialog> dialogs;
    std::vector<QUrl> urls;
    std::vector<std::pair<QString, QString>> programs;   // program, folder
    std::vector<QStringList> programArguments;           // beside programs

    void Reset() { *this = FakeUiServices(); }

    void MessageBox(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({"message", text, caption});
    }
    void Inform(QWidget*, const QString& text, const QString& caption) override
    {
        boxes.push_back({"inform", text, caption});
    }
    void InformThen(QWidget*, const QString& text, const QString& caption, std::function<void()> closed) override
    {
        boxes.push_back({"inform", text, caption});
        if (holdInform)
            heldInforms.push_back(std::move(closed));
        else
            closed();
    }
    bool AskOkCancel(QWidget* owner, const QString& text, const QString& caption) override
    {
        boxes.push_back({"okcancel", text, caption, owner});
        return Take(okCancelAnswers, true);
    }
    QDialog* AskYesNoLater(QWidget* owner, const QString& text, const QString& caption,
                           std::function<void(bool)> answer) override
    {
        boxes.push_back({"yesno", text, caption, owner});
        if (holdYesNo)
            heldAnswers.push_back(std::move(answer));
        else
            answer(Take(yesNoAnswers, true));
        return nullptr;
    }
    void ErrorBox(QWidget*, const QString& text) override { boxes.push_back({"error", text, {}}); }
    int RunModal(QDialog& dialog) override
    {
        modals.push_back(dialog.objectName());
        dialog.show();
        if (onModal)
            onModal(dialog);
        return modalResult;
    }
    void RunModalForm(QWidget& form) override
    {
        modals.push_back(form.objectName());
        form.show();
        if (onModalForm)
            onModalForm(form);
    }
    QString OpenFileName(QWidget*, const QString& title, const QString& dir, const QString& filter) override
    {
        dialogs.push_back({"open", title, dir, filter, {}});
        return Take(fileAnswers, QString());
    }
    QString SaveFileName(QWidget*, const QString& title, const QString& dir, const QString& filter,
                         const QString& proposedName) override
    {
        dialogs.push_back({"save", title, dir, filter, proposedName});
        return Take(fileAnswers, QString());
    }
    QString OpenProgramName(QWidget*, const QString& title, const QString& dir, const QString& description) override
    {
        dialogs.push_back({"program", title, dir, description, {}});
        return Take(fileAnswers, QString());
    }
    bool OpenUrl(const QUrl& url) override
    {
        urls.push_back(url);
        return urlResult;
    }
    bool StartProgram(const QString& program, const QStringList& arguments, const QString& workDir) override
    {
        programs.emplace_back(program, workDir);
        programArguments.push_back(arguments);
        return startResult;
    }
    bool TrayAvailable() override { return trayAvailable; }
    QDateTime Now() override { return now; }

private:
    template <class T>
    static T Take(std::deque<T>& q, T fallback)
    {
        if (q.empty())
            return fallback;
        T v = q.front();
        q.pop_front();
        return v;
    }
};

// The fake the test main installed.
inline FakeUiServices& Fake()
{
    return static_cast<FakeUiServices&>(ui::Services());
}

} // namespace uitest
