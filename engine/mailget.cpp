#include "engine/mailget.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <optional>
#include <unistd.h>

#include "engine/Classify.h"
#include "engine/ExaminedMessage.h"
#include "engine/IpRange.h"
#include "engine/MailPlan.h"
#include "engine/MessageFiles.h"
#include "engine/MessageReport.h"
#include "engine/Pop3Session.h"
#include "engine/RecordFile.h"
#include "engine/ResultFiles.h"
#include "engine/RuleLists.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/FileOverwrite.h"
#include "platform/Files.h"
#include "platform/GbkConst.h"
#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

namespace {

using plat::Gbk;
using plat::GbkConst;
using plat::IntToStr;

const std::string kCRLF = "\r\n";
// Report lines written at once while a mailbox is examined (some 40 messages).
constexpr std::size_t kReportLinesAtOnce = 2000;

// The verdict line of spam that stays on the server although the check
// deletes spam: its deletion failed, or was taken back.
std::string KeptVerdictLine(const TMessageClassifier& k)
{
    return k.BlacklistHit() ? "!! " + k.SpamReason() + GbkConst<"存在于黑名单中。">()
                            : "!! " + GbkConst<"这封信投递错误！">();
}

std::string StripBang(std::string s)
{
    if (!s.empty() && s.back() == '!')
        s.pop_back();
    return s;
}

// A spam message this session marked deleted: filed as deleted only once the
// server has confirmed the end of the session.
struct PendingDeletion {
    MailListRecord record;
    std::string stem;
    std::size_t verdictLine;   // index in the mailbox's report lines
    std::string keptVerdictLine;
};

// Where one examined message of the mailbox went, so that its running number
// can still change when the session's deletions are taken back.
struct FiledMessage {
    enum Kind { News, Suspects, Spam, Pending } kind;
    std::size_t index;   // in its result file, or in the pending deletions
    std::string key;
    std::string seqNo;   // as filed and handed over
};

// The connection broke inside the mailbox: nothing more of it can be read,
// and nothing of its session committed.
struct ConnectionLost {};
// The server refused to delete a message: the mailbox ends there, as a
// failed one, once that message is listed.
struct DeletionRefused {};

// A file of the account could not be written (a full disk): the account
// ends, and nothing of its session is committed that its files did not
// record.
struct WriteFailed {};

// What the fetch of one message left.
struct Fetched {
    bool unreadable = false;   // its size or its whole header is missing
    bool lost = false;         // the connection broke in it: the mailbox's last
};

class CheckRoutine {
public:
    CheckRoutine(TCheckmail& worker, std::shared_ptr<TRunContext> ctx, bool contentMode)
        : worker_(worker), context_(std::move(ctx)), ctx_(*context_), contentMode_(contentMode),
          plan_(ctx_.state.RunPlan)
    {
        appDir_ = ctx_.env.appDir;
        std::string ipUser = appDir_ + "modal/ipuser.dat";
        ipTable_ = plat::FileExists(plat::ResolveCaseInsensitive(ipUser)) ? ipUser : appDir_ + "modal/ip.dat";
        // Opened once, as the choice of table is made once: every relay line
        // of every message is looked up in it.
        ipFile_.OpenRead(ipTable_);
    }

    void Run(const std::string& reportFileName);
    // The report lines Run wrote, also those its file could not take; none
    // when the file could not be created.
    std::optional<std::string> TakeReportText()
    {
        if (!reportOpened_)
            return std::nullopt;
        return std::move(kept_);
    }

private:
    void Status(const std::string& text)
    {
        lastStatus_ = text;
        // Nobody waits on a status line or a row: they are queued, so the
        // worker does not stand still for the main thread between commands.
        statusTicket_ = PostHandOver(
            context_, [text](TRunHandOvers& b) { b.ShowCheckStatus(text); }, fence_);
    }
    void FlushReport();
    // Raises WriteFailed when a write of the account has failed.
    void CheckWrites()
    {
        if (writeError_.load() != 0)
            throw WriteFailed{};
    }
    std::string FailedBecause(const std::string& failed, int err) const
    {
        return failed + Gbk("（") + plat::ErrorText(err) + Gbk("）");
    }

    void CheckAccount(const std::string& entry);
    bool AskClearing(int count);
    void ExamineMailbox(int count);
    // Examines message n of count; raises ConnectionLost once the
    // connection has broken (after listing the message when it was cut).
    void ExamineMessage(int n, int count);
    Fetched Fetch(int n, int count);
    // Files the message's record and per-message files, then hands its row
    // over.
    void FileMessage(MailListRecord r, std::string stem, bool deleteNow, TVerdict verdict, const std::string& headerText,
                     const std::vector<std::string>& body, const std::string& keptVerdictLine);
    // Ends the session; true when the server confirmed it with +OK to QUIT,
    // which commits the session's deletions.
    bool EndSession() { return ::EndPop3Session(PopClient); }
    void SettleDeletions(bool committed);
    // The deletions were taken back: every message stays, and takes its
    // running number among all of them, in its row and in its file.
    void Renumber(std::vector<TRowChange>& changes);
    // Returns once the writer has written everything handed to it,
    // records still in a batch included.
    void FlushWriter()
    {
        writer_.Add([this] {
            for (RecordBatch* b : {&newsBatch_, &suspectsBatch_, &spamBatch_})
                b->Write();
        });
        writer_.Flush();
    }
    // Closes the account's result files once the writer is done with them.
    void CloseFiles()
    {
        FlushWriter();
        files_.Close();
    }

    TCheckmail& worker_;
    std::shared_ptr<TRunContext> context_;
    TRunContext& ctx_;
    bool contentMode_;
    const TMailPlan& plan_;
    std::string appDir_;
    std::string ipTable_;
    RecordFile ipFile_{kIpRangeRecordSize};
    TRuleLists rules_;
    std::FILE* report_ = nullptr;
    std::vector<std::string> section_;
    MessageReport reportLines_{section_};
    // What was written to the report file, kept for the brief report.
    std::string kept_;
    bool reportOpened_ = false;
    std::string lastStatus_;

    TIdPOP3 PopClient;
    TIdMessage MailMessage;
    int size_ = 65535;

    // Per account.
    std::string server_, user_, accountId_;
    // The cause (an errno value) of the account's first failed write, from
    // any thread; 0 while every write went in.
    std::atomic<int> writeError_{0};
    ResultFiles files_;
    // Touched by the writer's thread only.
    RecordBatch newsBatch_{files_.news, &writeError_}, suspectsBatch_{files_.suspects, &writeError_},
        spamBatch_{files_.spam, &writeError_};
    TCategoryCounts counts_;
    int seq_ = 1;
    bool stopped_ = false;
    // The queued status texts, and the one that opened the last message.
    std::shared_ptr<THandOverFence> fence_ = std::make_shared<THandOverFence>();
    std::uint64_t statusTicket_ = 0;
    std::uint64_t messageTicket_ = 0;
    std::vector<PendingDeletion> pending_;
    std::vector<FiledMessage> filed_;
    std::size_t filedCount_[3] = {};   // records put into .new, .sha, .spa
    FileWriter writer_;   // last: it ends, done, before the files it writes go
};

void CheckRoutine::FlushReport()
{
    if (report_) {
        // Some fifty lines a message: written in pieces of some 64 KB, not a
        // stream call or two for each line.
        std::string piece;
        auto write = [&] {
            if (std::fwrite(piece.data(), 1, piece.size(), report_) != piece.size())
                NoteWriteFailure(writeError_, errno);
            // Kept whole also when the file could not take it: the brief
            // report then still shows what the check found.
            kept_ += piece;
            piece.clear();
        };
        for (const auto& l : section_) {
            piece += l;
            piece += kCRLF;
            if (piece.size() >= 65536)
                write();
        }
        write();
        if (std::fflush(report_) != 0)
            NoteWriteFailure(writeError_, errno);
    }
    section_.clear();
}

void CheckRoutine::Run(const std::string& reportFileName)
{
    worker_.WatchConnection(PopClient.AbortHandle());
    LoadRuleLists(rules_, appDir_);
    // The report lies in tmp: a link planted in its place is replaced, not
    // written through.
    const int fd = plat::OpenOwnFile(reportFileName, O_WRONLY, true);
    report_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!report_) {
        if (fd >= 0)
            ::close(fd);
        return;
    }
    reportOpened_ = true;
    ForEachWorkListEntry(*ctx_.state.CheckWorkList, [this](const std::string& entry) { CheckAccount(entry); });
    if (!lastStatus_.empty())   // a worker that took no account has nothing to say
        Status(lastStatus_);
    std::fclose(report_);   // its lines are kept, and each write was checked
    report_ = nullptr;
}

bool CheckRoutine::AskClearing(int count)
{
    auto ask = [this](const std::string& text, const std::string& caption) {
        auto answer = std::make_shared<std::promise<bool>>();
        auto fut = answer->get_future();
        bool asked = ctx_.HandOver(false, [&](TRunHandOvers& b) {
            b.AskYesNo(text, caption, [answer](bool yes) { answer->set_value(yes); });
            return true;
        });
        return asked && fut.get();
    };
    const std::string cr = "\r";
    std::string text = Gbk("在邮箱") + user_ + "[" + server_ + "]" + Gbk("中，") + cr + Gbk("信件数量多达 ") +
                       IntToStr(count) + Gbk(" 封") + cr + Gbk("可能你的邮箱被垃圾邮件轰炸了") + cr +
                       Gbk("想从远程服务器中清空所有的邮件吗?") + cr + Gbk("一旦清除,则所有邮件都会被删除掉!") + cr +
                       Gbk("真的要彻底清空信箱吗?");
    return ask(text, "Warning!") && ask(Gbk("确实要清除所有信件吗？"), "Sure?");
}

void CheckRoutine::CheckAccount(const std::string& entry)
{
    WorkListParts parts = SplitWorkListEntry(entry);
    if (parts.ServerName.empty())
        return;
    server_ = parts.ServerName;
    user_ = parts.UserName;
    accountId_ = AccountId(user_, server_);
    const std::string failed = user_ + "[" + server_ + "]" + Gbk("检查新邮件信息失败!");

    PopClient.Host = server_;
    PopClient.Port = ctx_.env.PortFor(server_);
    PopClient.Username = user_;
    PopClient.Password = parts.Password;
    PopClient.ReadTimeout = ctx_.env.readTimeoutMs;

    std::string stem = AccountStem(user_, server_);
    if (!ctx_.ClaimStem(stem)) {
        Status(failed + Gbk("（结果文件与另一个帐号相同）"));
        return;
    }
    writeError_ = 0;
    if (!files_.Open(appDir_, stem)) {
        const int err = errno;
        // No stale records under the account's nodes: the files that did
        // open are emptied, as a failed connection leaves them.
        files_.Empty();
        files_.Close();
        Status(FailedBecause(failed, err));
        return;
    }
    writer_.Add([this] {
        if (!files_.Empty())
            NoteWriteFailure(writeError_, errno);
    });
    counts_ = {};
    pending_.clear();
    filed_.clear();
    for (auto& c : filedCount_)
        c = 0;
    section_.clear();
    stopped_ = false;
    Status(Gbk("正在检测邮箱 ") + server_ + "[" + user_ + "]");

    try {
        if (PopClient.IsConnected())
            EndSession();
        try {
            PopClient.OpenConnection(-1);
        } catch (...) {
            Status(user_ + "@" + server_ + Gbk("访问失败！"));
            CloseFiles();
            return;
        }
        int n = PopClient.CountMessages();
        long long octets = n >= 1 ? PopClient.MailboxOctets() : 0;
        int k = n >= 1 ? static_cast<int>(octets / 1000) : 0;
        if (k < 0)
            k = 0;
        // A listing cut short broke the connection: not a mailbox to examine.
        if (!PopClient.IsConnected())
            throw ConnectionLost{};
        AddMailboxCounts(ctx_.state, n, k);
        Status(Gbk("检测到 ") + IntToStr(n) + Gbk(" 封信件在") + server_ + "[" + user_ + Gbk("] 中，共占用空间") +
               IntToStr(k) + "Kb");

        if (plan_.ClearMoreRub && plan_.ClearMoreRubNum > 0 && n > plan_.ClearMoreRubNum && AskClearing(n)) {
            for (int i = 1; i <= n; ++i) {
                try {
                    PopClient.MarkDeleted(i);
                } catch (...) {
                }
                Status(server_ + "[" + user_ + "]" + "Number: " + IntToStr(i) + " deleted!");
            }
            EndSession();
            PopClient.OpenConnection(-1);
            // The mailbox is examined as it now stands on the server.
            int left = PopClient.CountMessages();
            AddMailboxCounts(ctx_.state, left - n, 0);
            n = left;
        }

        if (n >= 1 && plan_.CheckSummary)
            ExamineMailbox(n);
        // Deletions are committed only once every file of the mailbox
        // went in.
        FlushWriter();
        CheckWrites();
        bool committed = EndSession();
        // Spam that was to go at once and did not: the server never
        // confirmed the session's end. The check did not do what it said,
        // and the user must hear so rather than that all went well.
        const bool notDeleted = !committed && !stopped_ && !pending_.empty();
        SettleDeletions(committed && !stopped_);
        FlushReport();
        CheckWrites();
        if (notDeleted) {
            Status(failed);
            CloseFiles();
            return;
        }

        Status(Gbk("邮箱 ") + accountId_ + Gbk("已被检查完毕。"));
        Status(accountId_ + Gbk(" 共有 ") + IntToStr(n) + Gbk(" 封新邮件等待您接收!"));
        ctx_.HandOver([&](TRunHandOvers& b) { b.ShowCategoryCounts(accountId_, counts_); });
        CloseFiles();
    } catch (...) {
        FlushWriter();
        const int writeError = writeError_.load();
        bool committed = false;
        try {
            if (writeError != 0 && PopClient.IsConnected()) {
                // What the files could not record is not deleted either.
                try {
                    PopClient.UndoDeletes();
                } catch (...) {
                    PopClient.DisconnectSocket();
                }
            }
            committed = EndSession();
        } catch (...) {
        }
        SettleDeletions(committed && !stopped_ && writeError == 0);
        FlushReport();
        Status(writeError != 0 ? FailedBecause(failed, writeError) : failed);
        CloseFiles();
    }
}

void CheckRoutine::ExamineMailbox(int count)
{
    reportLines_.MailboxHead(lastStatus_);
    seq_ = 1;
    for (int i = 1; i <= count; ++i) {
        MailMessage.ClearMessage();
        // A Stop given while the main thread showed the last message's
        // status counts from the next message on; waiting for that one
        // status costs nothing, it had a whole message's round trips to be
        // shown.
        fence_->WaitFor(messageTicket_);
        if (worker_.Terminated()) {
            try {
                PopClient.UndoDeletes();
            } catch (...) {
            }
            stopped_ = true;
            return;
        }
        // A full disk ends the mailbox at once, not after every message
        // was read for nothing.
        CheckWrites();
        try {
            ExamineMessage(i, count);
        } catch (const ConnectionLost&) {
            // Stop shuts a connection down that it finds waiting: the
            // mailbox then ends as a stopped one. Otherwise it has failed.
            if (!worker_.Terminated())
                throw;
            stopped_ = true;
            return;
        }
    }
}

void CheckRoutine::SettleDeletions(bool committed)
{
    // The session is over: what the messages left to the writer is written
    // before any of it is moved, filed again or closed.
    FlushWriter();
    if (pending_.empty())
        return;
    if (committed) {
        for (auto& p : pending_) {
            if (!ResultFiles::Put(files_.deleted, p.record))
                NoteWriteFailure(writeError_, errno);
            MoveMessageFiles(appDir_, p.stem);
        }
        pending_.clear();
        return;
    }
    for (auto& p : pending_) {
        p.record.DeleteState.clear();
        p.record.SizeText = StripBang(p.record.SizeText);
        if (p.verdictLine < section_.size())
            section_[p.verdictLine] = p.keptVerdictLine;
        --counts_.killed;
    }
    std::vector<TRowChange> changes;
    Renumber(changes);
    pending_.clear();
    if (!changes.empty())
        ctx_.HandOver([&](TRunHandOvers& b) { b.SettleMailRows(accountId_, changes); });
}

void CheckRoutine::Renumber(std::vector<TRowChange>& changes)
{
    RecordFile* files[3] = {&files_.news, &files_.suspects, &files_.spam};
    std::string buf(kMailListRecordSize, '\0');
    // The kept spam is filed again in message order, the taken-back
    // deletions among it.
    std::string spam;
    int seq = 1;
    for (const FiledMessage& m : filed_) {
        const std::string number = IntToStr(seq++);
        TRowChange c;
        c.key = m.key;
        c.seqNo = m.seqNo;
        if (m.kind == FiledMessage::Pending) {
            MailListRecord& r = pending_[m.index].record;
            r.SeqNo = number;
            spam.resize(spam.size() + kMailListRecordSize);
            EncodeMailListRecord(r, spam.data() + spam.size() - kMailListRecordSize);
            c.reverted = true;
            c.record = r;
            changes.push_back(std::move(c));
            continue;
        }
        RecordFile& f = *files[m.kind];
        const bool moved = number != m.seqNo;
        if (m.kind != FiledMessage::Spam && !moved)
            continue;
        if (!f.IsOpen() || !f.Read(m.index, buf.data()))
            continue;
        if (moved) {
            MailListRecord r = DecodeMailListRecord(buf.data());
            r.SeqNo = number;
            EncodeMailListRecord(r, buf.data());
            c.newSeqNo = number;
            changes.push_back(std::move(c));
        }
        if (m.kind == FiledMessage::Spam)
            spam += buf;
        else if (!f.Write(m.index, buf.data()))
            NoteWriteFailure(writeError_, errno);
    }
    if (files_.spam.IsOpen()) {
        const std::size_t count = spam.size() / kMailListRecordSize;
        if ((count > 0 && !files_.spam.WriteMany(0, spam.data(), count)) || !files_.spam.CutAfter(count))
            NoteWriteFailure(writeError_, errno);
        filedCount_[FiledMessage::Spam] = count;
    }
}

Fetched CheckRoutine::Fetch(int n, int count)
{
    // A size or header that cannot be read leaves the message unexamined.
    Fetched got;
    bool failed = false;
    try {
        int s = PopClient.MessageOctets(n);
        if (s < 0)
            got.unreadable = true;
        else
            size_ = s;
    } catch (...) {
        got.unreadable = failed = true;
    }
    const bool headerOnly =
        !contentMode_ || (plan_.checkSkipBytes && static_cast<long long>(plan_.SkipBytes) * 1000 < size_);
    BoundMessageRead(PopClient, size_, headerOnly);
    // The server works out the next size while this message is examined
    // (for a header, even while it is parsed); a worker told to stop asks
    // for nothing more.
    const int next = n < count && !worker_.Terminated() ? n + 1 : 0;
    try {
        if (headerOnly)
            PopClient.DownloadHeader(n, MailMessage, next);
        else if (!PopClient.DownloadMessage(n, MailMessage))
            got.unreadable = true;
    } catch (...) {
        failed = true;
        // A header download that failed did not get the whole header; a
        // whole-message download that failed in the body still has it, but
        // one that failed in the header block has at most some raw lines,
        // none of them parsed.
        if (headerOnly || !PopClient.HeaderBlockRead())
            got.unreadable = true;
    }
    // A message read through past its bound was not seen whole: what was
    // left out may be what a rule would have found.
    if (PopClient.MessageCut())
        got.unreadable = true;
    PopClient.MaxReplyTime = 0;   // the bound is the message's, not the next command's
    // A message the connection broke in is listed, unexamined when it was
    // cut; one it broke before (its size, or the download's answer) was
    // never read. Either way it is the mailbox's last. (A connection that
    // breaks after a whole reply shows at the next command.)
    got.lost = failed && !PopClient.IsConnected();
    if (got.lost && !PopClient.DownloadAnswered())
        throw ConnectionLost{};
    if (next > 0 && !got.lost)
        PopClient.ListAhead(next);   // unless it went while the header was read
    return got;
}

void CheckRoutine::ExamineMessage(int n, int count)
{
    Status(GbkConst<"正在检查第 ">() + IntToStr(n) + GbkConst<" 封邮件！">());
    messageTicket_ = statusTicket_;
    Fetched got = Fetch(n, count);

    TClassifyOptions options;
    options.checkNoMsg = plan_.checkNoMsg;
    options.checkDeliver = plan_.checkDeliver;
    options.DeleteRubbish = plan_.DeleteRubbish;
    options.contentCheck = contentMode_;
    ExaminedMessage ex(
        MailMessage,
        {.unreadable = got.unreadable, .size = size_, .number = n, .seqNo = seq_, .user = user_, .accountId = accountId_},
        rules_, options, reportLines_,
        [this](const std::string& relay) { return LookupIpLocation(ExtractIPv4List(relay), ipFile_); });
    const TMessageClassifier& k = ex.classifier;

    bool deleteNow = false;
    bool refused = false;
    if (got.unreadable) {
        ++counts_.suspect;
    } else if (ex.verdict == TVerdict::Spam) {
        ++counts_.spam;
        if (plan_.DeleteRubbish && !got.lost) {
            try {
                PopClient.MarkDeleted(n);
                deleteNow = true;
                ++counts_.killed;
            } catch (...) {
                // Kept on the server either way: filed as kept spam, so
                // that the user sees it and can tick it. A refusal ends
                // the account once it is filed.
                if (PopClient.IsConnected())
                    refused = true;
                else
                    got.lost = true;
            }
        }
        reportLines_.Line(deleteNow || !plan_.DeleteRubbish ? k.VerdictLine() : KeptVerdictLine(k));
    } else if (ex.verdict == TVerdict::Friendly) {
        ++counts_.friendly;
    } else {
        ++counts_.suspect;
    }

    // A deleted message gives up its running number to the next one.
    MailListRecord& r = ex.record;
    if (deleteNow) {
        r.DeleteState = "Deleted";
        r.SizeText += "!";
        r.SeqNo += "!";
    } else {
        ++seq_;
    }
    FileMessage(std::move(r), std::move(ex.stem), deleteNow, ex.verdict, JoinLines(ex.rawLines), ex.body,
                KeptVerdictLine(k));

    // The report is written as it grows, up to the first line that may
    // still change (the verdict line of a deletion not yet committed); the
    // mailbox's end then has little left to write.
    if (pending_.empty() && section_.size() >= kReportLinesAtOnce)
        FlushReport();
    if (got.lost)
        throw ConnectionLost{};
    if (refused)
        throw DeletionRefused{};
}

void CheckRoutine::FileMessage(MailListRecord r, std::string stem, bool deleteNow, TVerdict verdict,
                               const std::string& headerText, const std::vector<std::string>& body,
                               const std::string& keptVerdictLine)
{
    RecordBatch* batch = nullptr;
    FiledMessage::Kind kind;
    std::size_t index;
    if (deleteNow) {
        kind = FiledMessage::Pending;
        index = pending_.size();
        pending_.push_back({r, stem, section_.size() - 1, keptVerdictLine});
    } else {
        kind = verdict == TVerdict::Spam       ? FiledMessage::Spam
               : verdict == TVerdict::Friendly ? FiledMessage::News
                                               : FiledMessage::Suspects;
        batch = kind == FiledMessage::Spam ? &spamBatch_ : kind == FiledMessage::News ? &newsBatch_ : &suspectsBatch_;
        index = filedCount_[kind]++;
    }
    filed_.push_back({kind, index, r.MessageKey, r.SeqNo});

    // The files first, then the record, then the row: a row can be opened
    // as soon as it is shown. A file that cannot be written is left out.
    const bool bodyFile = contentMode_ && !stem.empty();
    writer_.Add([headerPath = appDir_ + "tmp/" + stem + ".msg", headerText,
                 bodyPath = bodyFile ? appDir_ + "tmp/" + stem : std::string(),
                 bodyText = bodyFile ? JoinLines(body) : std::string(), batch, context = context_,
                 r = std::move(r), this] {
        // The files of the last check are mostly there again: written over.
        try {
            if (!plat::OverwriteWholeFile(headerPath, headerText) ||
                (!bodyPath.empty() && !plat::OverwriteWholeFile(bodyPath, bodyText)))
                NoteWriteFailure(writeError_, errno);
        } catch (...) {
            NoteWriteFailure(writeError_, ENOMEM);
        }
        if (batch)
            batch->Add(r);
        PostHandOver(context, [r](TRunHandOvers& b) { b.AddMailRow(r); });
    });
}

} // namespace

TCheckmail::TCheckmail(int index, std::shared_ptr<TRunContext> context, bool contentMode)
    : TRunWorker(index, std::move(context)), contentMode_(contentMode)
{
}

void TCheckmail::ThreadMain()
{
    std::unique_lock<std::mutex> runLock;
    if (ctx_->state.CheckLocks)
        runLock = std::unique_lock<std::mutex>((*ctx_->state.CheckLocks)[index_ - 1]);
    const std::string report = ctx_->env.appDir + "tmp/mailMsg" + std::to_string(index_) + ".tmp";
    try {
        CheckMailboxes(report);
    } catch (...) {
    }
    // A report the routine could not keep is read here, beside the other
    // workers, rather than by the main thread once the last of them ended.
    try {
        std::string bytes;
        if (!ReportText && plat::ReadWholeFile(report, bytes))
            ReportText = std::move(bytes);
    } catch (...) {
        ReportText.reset();
    }
    if (runLock.owns_lock())
        runLock.unlock();
    WorkerEnd(ctx_->state, RunKind::Check);
}

void TCheckmail::CheckMailboxes(const std::string& reportFileName)
{
    CheckRoutine routine(*this, ctx_, contentMode_);
    routine.Run(reportFileName);
    ReportText = routine.TakeReportText();
}
