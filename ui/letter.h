#pragma once
// The message window: one message of the mail list with its properties, its
// plain text, its stored body and its header lines; saving it as a text file
// and answering it with a plain-text reply sent through the SMTP server of
// the settings file.
//
// The reply is sent by a thread of the window's own, so the window keeps
// painting while the server is slow. While it runs, the send button and the
// reply text are disabled. The SMTP client and the message belong to the
// window and the thread together, so the window may go at any time: closing
// it, freeing it or ending the program cuts the connection short, and
// nothing ever waits for the thread, which ends by itself once the
// connection is cut (or, at the latest, when the session's overall bound
// passes) and hands nothing back to a window that is gone.
#include <QPointer>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "engine/MailListModel.h"
#include "protocol/IdMessage.h"
#include "protocol/IdSMTP.h"
#include "ui/custForm.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;

namespace ui {

class QtMainThread;

class TfrmMailprop : public TCustForm {
    Q_OBJECT
public:
    // appDir: the program folder (with its trailing "/") whose settings
    // file holds the SMTP settings of the reply.
    explicit TfrmMailprop(QWidget* owner, std::string appDir);
    ~TfrmMailprop() override;

    // Texts of labels and memos as GBK bytes. A label keeps the bytes it was
    // given; a memo gives back the lines it was filled with while it shows
    // them unchanged, so a message's bytes are saved and quoted exactly as
    // stored.
    void SetCaption(QLabel* label, const std::string& gbk);
    std::string CaptionOf(const QLabel* label) const;
    void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines);
    std::vector<std::string> MemoLines(const QPlainTextEdit* memo) const;

    // Shows the page of a notebook by its name, compared without regard to
    // letter case; false when it has no such page.
    static bool ShowPage(QStackedWidget* notebook, const QString& name);

    bool Sending() const { return sending_; }

    // Handlers.
    void FormCreate();
    void flatControl1TabChanged(int index);
    void FlatSpeedButton1Click();
    void FlatSpeedButton2Click();
    void FlatSpeedButton4Click();
    void btnSmtpClick();

    // Components.
    QStackedWidget* Notebook2 = nullptr;
    QFrame* Panel1 = nullptr;
    QFrame* Panel3 = nullptr;
    QLabel* lbSubject = nullptr;
    QLabel* lbFrom = nullptr;
    QLabel* lbOrganization = nullptr;
    QLabel* lbSendto = nullptr;
    QLabel* lbrealAddr = nullptr;
    QLabel* lbPriority = nullptr;
    QLabel* lbDateTime = nullptr;
    QFrame* Panel4 = nullptr;
    QPushButton* FlatSpeedButton1 = nullptr;
    QPushButton* FlatSpeedButton2 = nullptr;
    QFrame* flatControl1Frame = nullptr;
    QTabBar* flatControl1 = nullptr;
    QStackedWidget* Notebook1 = nullptr;
    QPlainTextEdit* memText = nullptr;
    QPlainTextEdit* memoHTML = nullptr;
    QPlainTextEdit* memProp = nullptr;
    QFrame* Panel5 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* edtSendto = nullptr;
    QLineEdit* edtCC = nullptr;
    QLineEdit* edtSubject = nullptr;
    QFrame* Panel2 = nullptr;
    QPushButton* FlatSpeedButton4 = nullptr;
    QPushButton* btnSmtp = nullptr;
    QPlainTextEdit* memWrite = nullptr;
    QLabel* StaticText1 = nullptr;

private:
    struct SendParts {
        TIdSMTP smtp;
        TIdMessage message;
    };
    // Shared with the send thread; declared before the two names below.
    std::shared_ptr<SendParts> parts_ = std::make_shared<SendParts>();

public:
    // Touched by the send thread only while Sending() holds.
    TIdSMTP& IdSMTP1 = parts_->smtp;
    TIdMessage& IdMessage1 = parts_->message;
    // The longest a send may take as a whole, before the share for the
    // reply's size (ms).
    int SendTimeLimitMs = 60000;

signals:
    // Every text the status line shows, in order.
    void StatusShown(const QString& text);
    // The send has ended and the controls are enabled again.
    void SendFinished(bool failed);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Escape would throw away a reply the user typed, or cut a send short:
    // the user is asked first.
    bool EscapeMayClose() override;

private:
    void ShowStatus(const std::string& gbk);
    void IdSMTP1Status(const std::string& text);
    void SendDone(bool failed);
    // Cuts a send under way short; its thread ends on its own.
    void CancelSend();
    // Whether the reply page holds text the user typed and did not send.
    bool ReplyTyped() const;
    void MarkReplyUntyped();

    std::string appDir_;
    bool sending_ = false;
    std::shared_ptr<QtMainThread> mainThread_;
};

// The one open message window; null when none is open.
extern QPointer<TfrmMailprop> frmMailprop;

// Opens the message window for one row of the mail list and shows it
// modally; appDir is the program folder (with its trailing "/") whose tmp
// holds the row's files. While a message window is open, a second call
// brings that window to the front and opens no other.
void OpenMessageWindow(QWidget* owner, const MailListRow& row, const std::string& appDir);

} // namespace ui
