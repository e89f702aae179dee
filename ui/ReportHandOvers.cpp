// What the runs hand over to the main window (status bar, event log, tree
// captions, brief report, command states, messages and questions) and the
// main window's notification-area icon.
#include <QDialog>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolButton>

#include "ui/AccountTree.h"
#include "ui/MailListItemModel.h"
#include "ui/MailListView.h"
#include "ui/Pictures.h"
#include "ui/QtText.h"
#include "ui/UiServices.h"
#include "ui/mailtabl.h"

namespace ui {

// ---- Notification area ----

void TfrmReport::AddTrayIcon()
{
    // No notification area is no failure: the window stays shown instead.
    trayShown_ = Addtray("Quillrane!");
}

void TfrmReport::RemoveTrayIcon()
{
    if (trayShown_)
        removetray();
    trayShown_ = false;
}

void TfrmReport::UpdateTrayIcon(const std::string& tip, bool useImage, int index)
{
    if (trayIconBusy_)
        return;
    trayIconBusy_ = true;
    if (trayShown_) {
        const QPixmap picture = useImage ? RowPicture(index) : QPixmap();
        // A picture that does not exist leaves the icon as it was.
        if (!useImage || !picture.isNull())
            modifyTray(tip, useImage ? QIcon(picture) : ProgramIcon());
    }
    trayIconBusy_ = false;
}

void TfrmReport::HandleTrayCallback(int reason)
{
    if (trayBusy_)
        return;
    trayBusy_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{trayBusy_};
    if (reason == QSystemTrayIcon::Context) {
        ShowTrayMenu();
    } else if (reason == QSystemTrayIcon::Trigger) {
        // The new-mail picture has been seen.
        modifyTray("Quillrane!", ProgramIcon());
        ShowInItsState();
    }
}

// ---- What the runs hand over ----

void TfrmReport::ScheduleFlush()
{
    if (!flushTimer_->isActive())
        flushTimer_->start();
}

void TfrmReport::FlushPendingTexts()
{
    flushTimer_->stop();
    for (int i = 0; i < 5; ++i)
        if (panelPending_[i]) {
            panelPending_[i] = false;
            panels_[i]->setText(FromGbk(pendingPanels_[i]));
        }
    if (!pendingLog_.empty()) {
        lstMsg->appendPlainText(FromGbk(pendingLog_));
        pendingLog_.clear();
    }
}

void TfrmReport::SetStatusPanel(int panel, const std::string& text)
{
    if (panel < 0 || panel >= 5)
        return;
    pendingPanels_[panel] = text;
    panelPending_[panel] = true;
    ScheduleFlush();
}

void TfrmReport::AppendEventLog(const std::string& line)
{
    if (!pendingLog_.empty())
        pendingLog_ += '\n';
    pendingLog_ += line;
    ScheduleFlush();
}

void TfrmReport::ClearEventLog()
{
    pendingLog_.clear();
    lstMsg->clear();
}

TAccountTreeView TfrmReport::AccountTree() { return TreeView1->PortView(); }

void TfrmReport::SetCategoryCaption(int node, int child, const std::string& caption)
{
    TreeView1->SetCategoryCaption(node, child, caption);
}

void TfrmReport::SetBriefReport(const std::vector<std::string_view>& lines)
{
    std::size_t size = lines.size();
    for (std::string_view line : lines)
        size += line.size();
    pendingBrief_.clear();
    pendingBrief_.reserve(size);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            pendingBrief_ += '\n';
        pendingBrief_ += lines[i];
    }
    briefPending_ = true;
    if (Notebook1->currentIndex() == 1)
        FillBriefReportMemo();
}

void TfrmReport::FillBriefReportMemo()
{
    if (!briefPending_)
        return;
    briefPending_ = false;
    Memo1->setUpdatesEnabled(false);
    Memo1->setPlainText(FromGbk(pendingBrief_));
    Memo1->setUpdatesEnabled(true);
    std::string().swap(pendingBrief_);
}

QString TfrmReport::BriefReportText()
{
    FillBriefReportMemo();
    return Memo1->toPlainText();
}

void TfrmReport::SetCheckCommandsEnabled(bool enabled)
{
    sbtnCheckHeader->setEnabled(enabled);
    sbtnCheckBody->setEnabled(enabled);
    // A check adds its rows one by one: the list takes them in a few times a
    // second while it runs, and the rest when it ends.
    lvMailList->ItemModel().SetGatherAppends(!enabled);
    if (enabled)
        FlushPendingTexts();
}

void TfrmReport::SetDeleteCommandEnabled(bool enabled)
{
    sbtnDeleMail->setEnabled(enabled);
    if (enabled)
        FlushPendingTexts();
}

void TfrmReport::ShowMessage(const std::string& text, const std::string& caption, bool ownedByMainWindow)
{
    Services().Inform(ownedByMainWindow ? this : nullptr, FromGbk(text), FromGbk(caption));
}

struct TfrmReport::OpenQuestion {
    std::function<void(bool)> answer;
    QPointer<QDialog> box;
    bool answered = false;

    void Answer(bool yes)
    {
        if (answered)
            return;
        answered = true;
        std::function<void(bool)> a = std::move(answer);
        a(yes);
    }
};

void TfrmReport::AskYesNo(const std::string& text, const std::string& caption, std::function<void(bool)> answer)
{
    std::erase_if(questions_, [](const std::shared_ptr<OpenQuestion>& q) { return q->answered; });
    auto question = std::make_shared<OpenQuestion>();
    question->answer = std::move(answer);
    questions_.push_back(question);
    // Owned by the window, so the window manager keeps the box above it
    // and not behind it, where the run would seem to hang.
    QDialog* box = Services().AskYesNoLater(this, FromGbk(text), FromGbk(caption),
                                            [question](bool yes) { question->Answer(yes); });
    if (!question->answered)
        question->box = box;
}

void TfrmReport::AnswerOpenQuestionsNo()
{
    std::vector<std::shared_ptr<OpenQuestion>> open;
    open.swap(questions_);
    for (const std::shared_ptr<OpenQuestion>& question : open) {
        question->Answer(false);
        if (question->box)
            question->box->reject();
    }
}

void TfrmReport::BringUpWithoutActivating()
{
    if (!isVisible()) {
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    raise();
    repaint();
}

} // namespace ui
