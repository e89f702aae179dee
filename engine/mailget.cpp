#include "engine/mailget.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "engine/Classify.h"
#include "engine/IpRange.h"
#include "engine/MailPlan.h"
#include "engine/RecordFile.h"
#include "engine/RuleLists.h"
#include "engine/WinReg.h"
#include "engine/Pop3Session.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/DateText.h"
#include "platform/FileOverwrite.h"
#include "platform/GbkConst.h"
#include "platform/Files.h"
#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

namespace {

using plat::Gbk;
using plat::GbkConst;
using plat::IntToStr;

const std::string kCRLF = "\r\n";
// Report lines written at once while a mailbox is examined (some 40 messages).
constexpr std::size_t kReportLinesAtOnce = 2000;

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& l : lines) {
        out += l;
        out += kCRLF;
    }
    return out;
}

// The five priorities, highest first: the record's digit and the report's word.
const char* PriorityDigit(TIdMessagePriority p)
{
    switch (p) {
    case mpHighest: return "5";
    case mpHigh: return "4";
    case mpNormal: return "3";
    case mpLow: return "2";
    case mpLowest: return "1";
    }
    return "3";
}

std::string PriorityWordOf(TIdMessagePriority p)
{
    switch (p) {
    case mpHighest: return GbkConst<"最高">();
    case mpHigh: return GbkConst<"较高">();
    case mpNormal: return GbkConst<"普通">();
    case mpLow: return GbkConst<"较低">();
    case mpLowest: return GbkConst<"最低">();
    }
    return GbkConst<"普通">();
}

std::string StripBang(std::string s)
{
    if (!s.empty() && s.back() == '!')
        s.pop_back();
    return s;
}

// Copies the file over one of the same name in the backup folder, then
// deletes it here; a missing file is not moved and a failure is not reported.
void MoveToDeleted(const std::string& appDir, const std::string& name)
{
    std::string from = appDir + "tmp/" + name;
    if (!plat::FileExists(from))
        return;
    if (plat::CopyFileOver(from, appDir + "tmp/deleted/" + name))
        plat::DeleteFileAt(from);
}

void MoveMessageFiles(const std::string& appDir, const std::string& stem)
{
    if (stem.empty())
        return;
    MoveToDeleted(appDir, stem + ".msg");
    MoveToDeleted(appDir, stem);
}

// A spam message this session marked deleted: filed as deleted only once the
// server has confirmed the end of the session.
struct PendingDeletion {
    MailListRecord record;
    std::string stem;
    std::size_t verdictLine;   // index in the mailbox's report lines
    std::string keptVerdictLine;
};

// The four result files of the account being checked.
struct ResultFiles {
    RecordFile news{kMailListRecordSize};
    RecordFile suspects{kMailListRecordSize};
    RecordFile spam{kMailListRecordSize};
    RecordFile deleted{kMailListRecordSize};

    // Opens (or creates) the files; the last check's records are dropped by
    // Empty, which the routine leaves to its file writer: emptying a file
    // of some thousand records takes longer than logging in.
    bool Open(const std::string& appDir, const std::string& stem)
    {
        return news.OpenRewrite(appDir + "tmp/" + stem + ".new") &&
               suspects.OpenRewrite(appDir + "tmp/" + stem + ".sha") &&
               spam.OpenRewrite(appDir + "tmp/" + stem + ".spa") &&
               deleted.OpenAppend(appDir + "tmp/deleted/" + stem + ".del");
    }
    // A file that cannot be emptied takes no records, as one that cannot
    // be written.
    void Empty()
    {
        for (RecordFile* f : {&news, &suspects, &spam})
            if (f->IsOpen() && !f->CutAfter(0))
                f->Close();
    }
    void Close()
    {
        news.Close();
        suspects.Close();
        spam.Close();
        deleted.Close();
    }
    static void Put(RecordFile& f, const MailListRecord& r)
    {
        if (f.IsOpen())
            f.Append(EncodeMailListRecord(r).data());
    }
};

// Records for one result file, appended some at a time: one write for many
// records instead of a write and a size query for each.
class RecordBatch {
public:
    explicit RecordBatch(RecordFile& file) : file_(file) {}
    void Add(const MailListRecord& r)
    {
        bytes_.resize(bytes_.size() + kMailListRecordSize);
        EncodeMailListRecord(r, bytes_.data() + bytes_.size() - kMailListRecordSize);
        if (bytes_.size() >= kBatchBytes)
            Write();
    }
    void Write()
    {
        if (!bytes_.empty() && file_.IsOpen())
            file_.AppendMany(bytes_.data(), bytes_.size() / kMailListRecordSize);
        bytes_.clear();
    }

private:
    static constexpr std::size_t kBatchBytes = 64 * kMailListRecordSize;
    RecordFile& file_;
    std::string bytes_;
};

// Runs the file work of a routine on a thread of its own, in the order it
// was handed in. Creating a message's file costs about as much as one POP3
// round trip, and nothing of the account reads what is written here before
// the account's session is over, when the routine waits for it. The thread
// is woken for some jobs at a time, not for each.
class FileWriter {
public:
    FileWriter()
    {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // No thread to spare: the work is done on the spot.
        }
    }
    ~FileWriter()
    {
        {
            std::lock_guard<std::mutex> lock(mu_);
            done_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable())
            thread_.join();
    }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    void Add(std::function<void()> job)
    {
        if (!thread_.joinable()) {
            Run(job);
            return;
        }
        bool wake;
        {
            std::lock_guard<std::mutex> lock(mu_);
            jobs_.push_back(std::move(job));
            wake = jobs_.size() == kWakeAt;
        }
        if (wake)
            wake_.notify_one();
    }
    // Returns once everything handed in so far is done.
    void Flush()
    {
        std::unique_lock<std::mutex> lock(mu_);
        flushing_ = true;
        wake_.notify_one();
        idle_.wait(lock, [this] { return jobs_.empty() && !busy_; });
    }

private:
    static void Run(const std::function<void()>& job)
    {
        try {
            job();
        } catch (...) {
            // A file that cannot be written is left out, as on the spot.
        }
    }
    void Loop()
    {
        std::unique_lock<std::mutex> lock(mu_);
        for (;;) {
            wake_.wait(lock, [this] { return done_ || flushing_ || jobs_.size() >= kWakeAt; });
            while (!jobs_.empty()) {
                std::function<void()> job = std::move(jobs_.front());
                jobs_.pop_front();
                busy_ = true;
                lock.unlock();
                Run(job);
                lock.lock();
                busy_ = false;
            }
            flushing_ = false;
            idle_.notify_all();
            if (done_)
                return;
        }
    }

    static constexpr std::size_t kWakeAt = 16;
    std::mutex mu_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> jobs_;
    bool busy_ = false;
    bool flushing_ = false;
    bool done_ = false;
    std::thread thread_;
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
    // The bytes of the report file as Run left it, when it was written
    // whole; none otherwise.
    std::optional<std::string> TakeReportText()
    {
        if (!keptWhole_ || !reportOpened_)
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
    void Report(std::string line) { section_.push_back(std::move(line)); }
    void FlushReport()
    {
        if (report_) {
            // Some fifty lines a message: written in pieces of some 64 KB,
            // not a stream call or two for each line.
            std::string piece;
            auto write = [&] {
                if (std::fwrite(piece.data(), 1, piece.size(), report_) != piece.size())
                    keptWhole_ = false;
                if (keptWhole_)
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
                keptWhole_ = false;
            if (!keptWhole_)
                kept_ = {};
        }
        section_.clear();
    }

    void CheckAccount(const std::string& entry);
    bool AskClearing(int count);
    // Examines message n of count.
    void ExamineMessage(int n, int count);
    // Ends the session; true when the server confirmed it with +OK to QUIT,
    // which commits the session's deletions.
    bool EndSession();
    void SettleDeletions(bool committed);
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
    // Files the record in one of the account's result files, in turn with
    // the message files.
    void Put(RecordBatch& batch, const MailListRecord& r)
    {
        writer_.Add([&batch, r] { batch.Add(r); });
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
    // What was written to the report file, kept for the brief report.
    std::string kept_;
    bool keptWhole_ = true;
    bool reportOpened_ = false;
    std::string lastStatus_;

    TIdPOP3 PopClient;
    TIdMessage MailMessage;
    int size_ = 65535;

    // Per account.
    std::string server_, user_, accountId_;
    ResultFiles files_;
    // Touched by the writer's thread only.
    RecordBatch newsBatch_{files_.news}, suspectsBatch_{files_.suspects}, spamBatch_{files_.spam};
    TCategoryCounts counts_;
    int seq_ = 1;
    bool stopped_ = false;
    // The queued status texts, and the one that opened the last message.
    std::shared_ptr<THandOverFence> fence_ = std::make_shared<THandOverFence>();
    std::uint64_t statusTicket_ = 0;
    std::uint64_t messageTicket_ = 0;
    std::vector<PendingDeletion> pending_;
    FileWriter writer_;   // last: it ends, done, before the files it writes go
};

void CheckRoutine::Run(const std::string& reportFileName)
{
    LoadRuleLists(rules_, appDir_);
    report_ = std::fopen(reportFileName.c_str(), "wb");
    if (!report_)
        return;
    reportOpened_ = true;
    std::string entry;
    while (true) {
        if (ctx_.state.CheckWorkList->IsEmpty())
            break;
        if (!TakeWorkListEntry(*ctx_.state.CheckWorkList, entry))
            break;
        CheckAccount(entry);
    }
    Status(lastStatus_);
    if (std::fclose(report_) != 0)
        keptWhole_ = false;
    report_ = nullptr;
}

bool CheckRoutine::EndSession()
{
    return ::EndPop3Session(PopClient);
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
    if (!files_.Open(appDir_, stem)) {
        files_.Close();
        Status(failed);
        return;
    }
    writer_.Add([this] { files_.Empty(); });
    counts_ = {};
    pending_.clear();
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

        if (n >= 1 && plan_.CheckSummary) {
            Report(RepeatText("*", 50));
            Report(lastStatus_);
            seq_ = 1;
            for (int i = 1; i <= n; ++i) {
                MailMessage.ClearMessage();
                // A Stop given while the main thread showed the last
                // message's status counts from the next message on; waiting
                // for that one status costs nothing, it had a whole message's
                // round trips to be shown.
                fence_->WaitFor(messageTicket_);
                if (worker_.Terminated()) {
                    try {
                        PopClient.UndoDeletes();
                    } catch (...) {
                    }
                    stopped_ = true;
                    break;
                }
                ExamineMessage(i, n);
            }
        }
        bool committed = EndSession();
        SettleDeletions(committed && !stopped_);
        FlushReport();

        Status(Gbk("邮箱 ") + accountId_ + Gbk("已被检查完毕。"));
        Status(accountId_ + Gbk(" 共有 ") + IntToStr(n) + Gbk(" 封新邮件等待您接收!"));
        ctx_.HandOver([&](TRunHandOvers& b) { b.ShowCategoryCounts(accountId_, counts_); });
        CloseFiles();
    } catch (...) {
        bool committed = false;
        try {
            committed = EndSession();
        } catch (...) {
        }
        SettleDeletions(committed && !stopped_);
        FlushReport();
        Status(failed);
        CloseFiles();
    }
}

void CheckRoutine::SettleDeletions(bool committed)
{
    // The session is over: what the messages left to the writer is written
    // before any of it is moved, filed again or closed.
    FlushWriter();
    if (pending_.empty())
        return;
    std::vector<MailListRecord> kept;
    for (auto& p : pending_) {
        if (committed) {
            ResultFiles::Put(files_.deleted, p.record);
            MoveMessageFiles(appDir_, p.stem);
            continue;
        }
        p.record.DeleteState.clear();
        p.record.SizeText = StripBang(p.record.SizeText);
        p.record.SeqNo = StripBang(p.record.SeqNo);
        ResultFiles::Put(files_.spam, p.record);
        if (p.verdictLine < section_.size())
            section_[p.verdictLine] = p.keptVerdictLine;
        --counts_.killed;
        kept.push_back(p.record);
    }
    pending_.clear();
    if (!kept.empty())
        ctx_.HandOver([&](TRunHandOvers& b) { b.RevertDeletedRows(accountId_, kept); });
}

void CheckRoutine::ExamineMessage(int n, int count)
{
    Status(GbkConst<"正在检查第 ">() + IntToStr(n) + GbkConst<" 封邮件！">());
    messageTicket_ = statusTicket_;

    // Fetch. A size or header that cannot be read leaves the message
    // unexamined.
    bool unreadable = false;
    try {
        int s = PopClient.MessageOctets(n);
        if (s < 0)
            unreadable = true;
        else
            size_ = s;
    } catch (...) {
        unreadable = true;
    }
    const bool headerOnly =
        !contentMode_ || (plan_.checkSkipBytes && static_cast<long long>(plan_.SkipBytes) * 1000 < size_);
    // The server works out the next size while this message is examined
    // (for a header, even while it is parsed); a worker told to stop asks
    // for nothing more.
    const int next = n < count && !worker_.Terminated() ? n + 1 : 0;
    try {
        if (headerOnly)
            PopClient.DownloadHeader(n, MailMessage, next);
        else if (!PopClient.DownloadMessage(n, MailMessage))
            unreadable = true;
    } catch (...) {
        // A header download that failed did not get the whole header; a
        // whole-message download that failed in the body still has it.
        if (headerOnly || MailMessage.RawHeaders.Count() == 0)
            unreadable = true;
    }
    if (next > 0)
        PopClient.ListAhead(next);   // unless it went while the header was read

    std::string subject, sender, dateText;
    TClassifyOptions options;
    options.checkNoMsg = plan_.checkNoMsg;
    options.checkDeliver = plan_.checkDeliver;
    options.DeleteRubbish = plan_.DeleteRubbish;
    options.contentCheck = contentMode_;
    TMessageClassifier k(rules_, options);
    std::vector<std::string> rawLines;
    try {
        subject = DecodeHeaderWord(MailMessage.Subject);
        sender = DecodeHeaderWord(MailMessage.From.Text());
        dateText = plat::DateTimeToStr(MailMessage.Date);
        Report(RepeatText("-", 50));
        Report(GbkConst<"发信人:">() + sender);
        Report(GbkConst<"主题: ">() + subject);
        Report(GbkConst<"信息标识:">() + MailMessage.MessageIdent);
        Report(GbkConst<"长度: ">() + ZeroPad(size_, 3) + GbkConst<"字节">());
        Report(GbkConst<"时间: ">() + dateText);
        Report(GbkConst<"文本类型:">() + MailMessage.CharSet + "[" + MailMessage.ContentType + "]");
        Report(GbkConst<"此信的关注程度：">() + PriorityWordOf(MailMessage.Priority));
        for (int i = 0; i < MailMessage.RawHeaders.Count(); ++i)
            rawLines.push_back(MailMessage.RawHeaders[i]);
        k.HeaderPass(rawLines);
    } catch (...) {
    }

    // Relay route.
    Report("");
    Report(GbkConst<"该信件的发件途径如下: ">());
    std::string route;
    const auto& relays = k.ReceivedLines();
    int number = 1;
    for (auto it = relays.rbegin(); it != relays.rend(); ++it, ++number) {
        Report(number == 1 ? GbkConst<"   第 ">() + IntToStr(number) + GbkConst<"个发件者：">() + *it
                           : GbkConst<"   第 ">() + IntToStr(number) + GbkConst<" 个传递者：">() + *it);
        std::string where = LookupIpLocation(ExtractIPv4List(*it), ipFile_);
        Report(GbkConst<"   真实网络地址: ">() + where);
        Report(RepeatText(" ", 30) + GbkConst<"↓ ">());
        route += GbkConst<"→">() + where;
    }
    // Recipients.
    Report("");
    Report(GbkConst<"该信件的收件人有以下人员: ">());
    Report("");
    std::string recipients;
    number = 1;
    for (const auto& to : k.ToLines()) {
        Report(GbkConst<"收件人  (">() + IntToStr(number++) + "):" + to);
        recipients += GbkConst<"→">() + to;
    }
    Report("");

    TVerdict verdict = TVerdict::Suspicious;
    std::string gathered;   // the body lines gathered below, each with its CR LF
    if (!unreadable) {
        k.MisdeliveryAndTrust(plat::Trim(user_), sender);
        if (k.Trusted())
            Report(GbkConst<"可信任的信件，来自:  ">() + sender);
        k.HeaderBlacklist(sender, size_, subject);
    }
    if (contentMode_) {
        // Taken from the reader's line buffers as they are, not copied line
        // by line first.
        Report(GbkConst<"信件内文:">());
        auto gather = [&](const TIdLineList& lines) {
            for (TIdLine l : lines)
                Report(l);
            lines.AppendText(gathered);
        };
        if (MailMessage.PartList.Count() > 0) {
            for (int i = 0; i < MailMessage.PartList.Count(); ++i) {
                TIdMessagePart* part = MailMessage.PartList.PartAt(i);
                if (auto* a = dynamic_cast<TIdAttachment*>(part))
                    gather({GbkConst<"附件：">() + a->AttachName + "[" + a->ContentType() + "]"});
                else if (auto* t = dynamic_cast<TIdText*>(part))
                    gather(t->TextLines);
            }
        } else {
            gather(MailMessage.Body);
        }
        if (!unreadable)
            k.ContentTest(gathered);
    }
    bool deleteNow = false;
    if (unreadable) {
        ++counts_.suspect;
        Report(GbkConst<"?? 无法读取这封信的长度或信头，未作检查。">());
    } else {
        verdict = k.Verdict();
        if (verdict == TVerdict::Spam) {
            ++counts_.spam;
            if (plan_.DeleteRubbish) {
                PopClient.MarkDeleted(n);   // a refusal ends the account
                deleteNow = true;
                ++counts_.killed;
            }
            Report(k.VerdictLine());
        } else if (verdict == TVerdict::Friendly) {
            ++counts_.friendly;
        } else {
            ++counts_.suspect;
        }
    }

    MailListRecord r;
    r.Verdict = VerdictText(verdict);
    r.FromText = sender;
    r.SenderLocation = route;
    r.RecipientText = recipients;
    r.Mailbox = accountId_;
    r.SubjectText = subject;
    r.SeqNo = IntToStr(seq_);
    ++seq_;
    r.MessageKey = MailMessage.MessageIdent.empty() ? sender + dateText : MailMessage.MessageIdent;
    r.SizeText = IntToStr(size_);
    r.DateText = dateText;
    r.CharSetText = MailMessage.CharSet;
    r.ContentTypeText = MailMessage.ContentType;
    r.PriorityDigit = PriorityDigit(MailMessage.Priority);
    r.OrganizationText = MailMessage.Organization;
    if (deleteNow) {
        r.DeleteState = "Deleted";
        r.SizeText += "!";
        r.SeqNo += "!";
        --seq_;
    }

    // Per-message files; one that cannot be written is left out.
    std::string stem = MakeFileStem(r.MessageKey);
    const bool bodyFile = contentMode_ && !stem.empty();
    writer_.Add([headerPath = appDir_ + "tmp/" + stem + ".msg", headerText = JoinLines(rawLines),
                 bodyPath = bodyFile ? appDir_ + "tmp/" + stem : std::string(),
                 bodyText = bodyFile ? std::move(gathered) : std::string()] {
        // The files of the last check are mostly there again: written over.
        plat::OverwriteWholeFile(headerPath, headerText);
        if (!bodyPath.empty())
            plat::OverwriteWholeFile(bodyPath, bodyText);
    });

    if (deleteNow) {
        std::string keptLine = "!! " + k.SpamReason();
        keptLine = k.BlacklistHit() ? keptLine + GbkConst<"存在于黑名单中。">() : "!! " + GbkConst<"这封信投递错误！">();
        pending_.push_back({r, stem, section_.size() - 1, keptLine});
    } else if (verdict == TVerdict::Spam) {
        Put(spamBatch_, r);
    } else if (verdict == TVerdict::Friendly) {
        Put(newsBatch_, r);
    } else {
        Put(suspectsBatch_, r);
    }
    PostHandOver(context_, [r = std::move(r)](TRunHandOvers& b) { b.AddMailRow(r); });

    // The report is written as it grows, up to the first line that may
    // still change (the verdict line of a deletion not yet committed); the
    // mailbox's end then has little left to write.
    if (pending_.empty() && section_.size() >= kReportLinesAtOnce)
        FlushReport();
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
