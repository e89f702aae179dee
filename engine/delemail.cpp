#include "engine/delemail.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

#include "engine/MailPlan.h"
#include "engine/MessageFiles.h"
#include "engine/Pop3Session.h"
#include "engine/RecordFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/Files.h"
#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

namespace {

using plat::Gbk;
using plat::IntToStr;

// The records of a result file whose messages the list does not hold.
std::vector<MailListRecord> RecordsNotListed(const std::string& path, const std::set<std::string>& listedKeys,
                                             std::set<std::string>* listedHere = nullptr)
{
    std::vector<MailListRecord> out;
    RecordFile f(kMailListRecordSize);
    if (!f.OpenRead(path))
        return out;
    std::string buf(kMailListRecordSize, '\0');
    for (std::size_t i = 0; i < f.Count(); ++i) {
        if (!f.Read(i, buf.data()))
            break;
        MailListRecord r = DecodeMailListRecord(buf.data());
        std::string key = plat::Trim(r.MessageKey);
        if (!listedKeys.count(key))
            out.push_back(std::move(r));
        else if (listedHere)
            listedHere->insert(std::move(key));
    }
    return out;
}

// What tells a row from the other rows of its account.
std::string RowIdentity(const std::string& key, const std::string& seqNo) { return plat::Trim(key) + '\n' + seqNo; }

// A failed write of the account's files, with its cause.
struct FilesNotWritten {
    int err;
};

// The keys of the rows whose messages are still on the server. A message
// whose copy stays shares its files with it: they stay too.
std::set<std::string> KeysStillOnServer(const std::vector<TAccountRow>& rows)
{
    std::set<std::string> kept;
    for (const auto& row : rows)
        if (row.record.SizeText.find('!') == std::string::npos)
            kept.insert(plat::Trim(row.record.MessageKey));
    return kept;
}

// A row's place among its mailbox's messages: its running number, "!" of a
// deleted message left aside; rows without one come last.
long long MessageOrder(const std::string& seqNo)
{
    std::string n = plat::Trim(seqNo);
    if (!n.empty() && n.back() == '!')
        n.pop_back();
    return plat::StrToInt64Def(n, std::numeric_limits<long long>::max());
}

class DeleteRoutine {
public:
    DeleteRoutine(Tdeletemail& worker, TRunContext& ctx) : worker_(worker), ctx_(ctx), appDir_(ctx.env.appDir) {}
    void Run();

private:
    void Status(const std::string& text)
    {
        lastStatus_ = text;
        ctx_.HandOver([&](TRunHandOvers& b) { b.ShowDeleteStatus(text); });
    }
    void DeleteForAccount(const std::string& entry);
    void Rewrite(const std::string& stem, const std::set<std::string>& deletedNow);
    void CommitMarks(bool committed);
    void FileDeletions(const std::string& stem);

    Tdeletemail& worker_;
    TRunContext& ctx_;
    std::string appDir_;
    std::string lastStatus_;
    TIdPOP3 PopClient;
    TIdMessage MailMessage;
    int size_ = 0;

    std::string accountId_;
    // Rows that stand for a message of this session, deleted or not.
    std::vector<TRowRef> taken_;
    // Messages this session marked deleted, with their size texts.
    std::vector<TDeletedRow> marked_;
    // Rows whose messages the server removed in this session (RowIdentity).
    std::set<std::string> deletedNow_;
    bool deletionsFiled_ = false;   // the rewrite has taken over the ".del" file
};

void DeleteRoutine::Run()
{
    worker_.WatchConnection(PopClient.AbortHandle());
    ForEachWorkListEntry(*ctx_.state.DeleteWorkList, [this](const std::string& entry) { DeleteForAccount(entry); });
    if (!lastStatus_.empty())   // a worker that took no account has nothing to say
        Status(lastStatus_);
}

void DeleteRoutine::CommitMarks(bool committed)
{
    if (committed && !marked_.empty()) {
        ctx_.HandOver([&](TRunHandOvers& b) { b.MarkRowsDeleted(accountId_, marked_); });
        for (const auto& m : marked_)
            deletedNow_.insert(RowIdentity(m.row.key, m.row.seqNo));
    }
    marked_.clear();
}

void DeleteRoutine::DeleteForAccount(const std::string& entry)
{
    WorkListParts parts = SplitWorkListEntry(entry);
    if (parts.ServerName.empty())
        return;
    const std::string server = parts.ServerName, user = parts.UserName;
    accountId_ = AccountId(user, server);
    taken_.clear();
    marked_.clear();
    deletedNow_.clear();
    deletionsFiled_ = false;
    const std::string failed = server + "[" + user + "]" + Gbk("不能删除信件!");

    PopClient.Host = server;
    PopClient.Port = ctx_.env.PortFor(server);
    PopClient.Username = user;
    PopClient.Password = parts.Password;
    PopClient.ReadTimeout = ctx_.env.readTimeoutMs;
    Status(Gbk("正在检查: ") + server + "[" + user + "]");

    std::string stem = AccountStem(user, server);
    if (!ctx_.ClaimStem(stem)) {
        Status(failed + Gbk("（结果文件与另一个帐号相同）"));
        return;
    }
    bool stopped = false;
    try {
        if (PopClient.IsConnected())
            EndPop3Session(PopClient);
        PopClient.OpenConnection(-1);
        int n = PopClient.CountMessages();
        int k = 0;
        if (n >= 1) {
            k = static_cast<int>(PopClient.MailboxOctets() / 1000);
            if (k < 0)
                k = 0;
        }
        Status(Gbk("检测到 ") + IntToStr(n) + Gbk(" 封信件在") + server + "[" + user + Gbk("] 中，共占用空间") +
               IntToStr(k) + "K");
        if (n >= 1 && ctx_.state.RunPlan.CheckSummary) {
            for (int i = 1; i <= n; ++i) {
                if (worker_.Terminated()) {
                    try {
                        PopClient.UndoDeletes();
                    } catch (...) {
                    }
                    stopped = true;
                    break;
                }
                MailMessage.ClearMessage();
                Status(Gbk("正在检查第 ") + IntToStr(i) + Gbk(" 封邮件。"));
                bool sizeRead = false;
                try {
                    int s = PopClient.MessageOctets(i);
                    if (s >= 0) {
                        size_ = s;
                        sizeRead = true;
                    }
                    BoundMessageRead(PopClient, size_, true);
                    PopClient.DownloadHeader(i, MailMessage);
                } catch (...) {
                }
                PopClient.MaxReplyTime = 0;
                std::string id = MailMessage.MessageIdent;
                if (plat::Trim(id).empty())
                    continue;
                // Each message is judged by its own row, never by another
                // row that only shares its Message-ID.
                const long long size = sizeRead ? size_ : -1;
                TRowMatch match = ctx_.HandOver(TRowMatch{}, [&](TRunHandOvers& b) {
                    return b.RowForMessage(accountId_, id, i, size, taken_);
                });
                if (!match.found)
                    continue;
                taken_.push_back(match.row);
                if (!match.ticked)
                    continue;
                PopClient.MarkDeleted(i);   // a refusal ends the account
                // Without a size of its own the row keeps the size it shows.
                marked_.push_back({match.row, sizeRead ? PadLeft(IntToStr(size_), 8) : std::string()});
            }
        }
        bool committed = EndPop3Session(PopClient);
        // A session the server did not see end (it stopped answering or the
        // connection broke) committed nothing: that is the account failing.
        if (!committed && !stopped)
            throw std::runtime_error("session not ended");
        CommitMarks(committed && !stopped);
        Status(Gbk("邮箱") + server + "[" + user + Gbk("] 已被检测完毕！"));
        Rewrite(stem, deletedNow_);
    } catch (...) {
        int writeError = 0;
        try {
            throw;
        } catch (const FilesNotWritten& e) {
            writeError = e.err;
        } catch (...) {
        }
        bool committed = EndPop3Session(PopClient);
        CommitMarks(committed && !stopped);
        // Stop shuts the connection down wherever the worker waited: that is
        // the stopped session's end, not the account failing.
        if (worker_.Terminated() && !committed && !deletionsFiled_ && writeError == 0) {
            try {
                Status(Gbk("邮箱") + server + "[" + user + Gbk("] 已被检测完毕！"));
                Rewrite(stem, deletedNow_);
                return;
            } catch (const FilesNotWritten& e) {
                writeError = e.err;
            } catch (...) {
            }
        }
        if (!deletionsFiled_)
            FileDeletions(stem);
        if (writeError == 0) {
            Status(failed);
            return;
        }
        const std::string cause = Gbk("（") + plat::ErrorText(writeError) + Gbk("）");
        // Files that could not be written after the server removed the
        // messages do not undo the deletion: it is reported as done.
        if (!deletedNow_.empty())
            Status(Gbk("邮箱") + server + "[" + user + Gbk("] 中的信件已删除，但结果文件未能写入") + cause);
        else
            Status(failed + cause);
    }
}

// An account that failed after the server removed messages of this session:
// those still go to the backup list with their files, since no later rewrite
// files a deletion of an earlier run.
void DeleteRoutine::FileDeletions(const std::string& stem)
{
    if (deletedNow_.empty())
        return;
    try {
        std::vector<TAccountRow> rows = ctx_.HandOver(
            std::vector<TAccountRow>{}, [&](TRunHandOvers& b) { return b.CollectAccountRows(accountId_); });
        RecordFile fDel(kMailListRecordSize);
        if (!fDel.OpenAppend(appDir_ + "tmp/deleted/" + stem + ".del"))
            return;
        const std::set<std::string> kept = KeysStillOnServer(rows);
        for (const auto& row : rows) {
            const MailListRecord& r = row.record;
            if (r.SizeText.find('!') == std::string::npos || !deletedNow_.count(RowIdentity(r.MessageKey, r.SeqNo)))
                continue;
            MailListRecord filed = r;
            filed.Verdict = "Yes";
            fDel.Append(EncodeMailListRecord(filed).data());
            if (!kept.count(plat::Trim(r.MessageKey)))
                MoveMessageFiles(appDir_, MakeFileStem(r.MessageKey));
        }
    } catch (...) {
    }
}

void DeleteRoutine::Rewrite(const std::string& stem, const std::set<std::string>& deletedNow)
{
    std::vector<TAccountRow> rows =
        ctx_.HandOver(std::vector<TAccountRow>{}, [&](TRunHandOvers& b) { return b.CollectAccountRows(accountId_); });
    std::set<std::string> listed;
    for (const auto& r : rows)
        listed.insert(plat::Trim(r.record.MessageKey));
    // The files list the messages in the order the check found them, however
    // the user sorted the list.
    std::stable_sort(rows.begin(), rows.end(), [](const TAccountRow& a, const TAccountRow& b) {
        return MessageOrder(a.record.SeqNo) < MessageOrder(b.record.SeqNo);
    });
    const std::string newPath = appDir_ + "tmp/" + stem + ".new";
    const std::string shaPath = appDir_ + "tmp/" + stem + ".sha";
    const std::string spaPath = appDir_ + "tmp/" + stem + ".spa";
    // Messages of the account that the list does not show now keep their
    // records.
    std::vector<MailListRecord> oldNew = RecordsNotListed(plat::ResolveCaseInsensitive(newPath), listed);
    // A list read back from all.rec shows suspicious mail without its
    // verdict: the account's own file still says which messages are.
    std::set<std::string> suspicious;
    std::vector<MailListRecord> oldSha = RecordsNotListed(plat::ResolveCaseInsensitive(shaPath), listed, &suspicious);
    std::vector<MailListRecord> oldSpa = RecordsNotListed(plat::ResolveCaseInsensitive(spaPath), listed);

    const std::string delPath = appDir_ + "tmp/deleted/" + stem + ".del";
    const std::set<std::string> kept = KeysStillOnServer(rows);

    std::string newBytes, shaBytes, spaBytes, delBytes;
    std::vector<std::string> movedStems;
    TCategoryCounts counts;
    auto put = [](std::string& out, const MailListRecord& r, int& count) {
        out += EncodeMailListRecord(r);
        ++count;
    };
    for (const auto& r : oldNew)
        put(newBytes, r, counts.friendly);
    for (const auto& r : oldSha)
        put(shaBytes, r, counts.suspect);
    for (const auto& r : oldSpa)
        put(spaBytes, r, counts.spam);
    for (const auto& row : rows) {
        MailListRecord r = row.record;
        if (r.SizeText.find('!') != std::string::npos) {
            // Deleted on the server. Only this run's deletions are new to
            // the backup list; earlier ones stand in it already.
            ++counts.killed;
            if (!deletedNow.count(RowIdentity(r.MessageKey, r.SeqNo)))
                continue;
            r.Verdict = "Yes";
            int filed = 0;
            put(delBytes, r, filed);
            if (!kept.count(plat::Trim(r.MessageKey)))
                movedStems.push_back(MakeFileStem(r.MessageKey));
        } else if (row.ticked) {
            // Ticked but still on the server: still spam to the user.
            r.Verdict = "Yes";
            put(spaBytes, r, counts.spam);
        } else if (row.shownVerdict == "shadiness" || suspicious.count(plat::Trim(r.MessageKey))) {
            r.Verdict = "shadiness";
            put(shaBytes, r, counts.suspect);
        } else {
            // Friendly mail keeps its verdict; spam the user left unticked
            // is kept as mail of no verdict.
            r.Verdict = row.shownVerdict == "friend" ? "friend" : "";
            put(newBytes, r, counts.friendly);
        }
    }

    // The three lists are written whole under temporary names before any
    // replaces its old one, so that a failed write (a full disk) leaves
    // every list of the account as it was.
    plat::ReplacingFile fNew(newPath), fSha(shaPath), fSpa(spaPath);
    const std::pair<plat::ReplacingFile*, const std::string*> lists[] = {
        {&fNew, &newBytes}, {&fSha, &shaBytes}, {&fSpa, &spaBytes}};
    for (const auto& [file, bytes] : lists)
        if (!file->Write(bytes->data(), bytes->size()) || !file->Flush())
            throw FilesNotWritten{file->Error()};
    // A folder in a list's place would refuse its rename only after the
    // lists before it were replaced.
    for (const std::string* path : {&newPath, &shaPath, &spaPath}) {
        struct stat st {};
        if (::lstat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            throw FilesNotWritten{EISDIR};
    }
    // The backup list takes this run's deletions in one go, or is cut back
    // to what it held.
    RecordFile fDel(kMailListRecordSize);
    if (!fDel.OpenAppend(delPath))
        throw FilesNotWritten{errno};
    const std::size_t filedBefore = fDel.Count();
    const std::size_t deletions = delBytes.size() / kMailListRecordSize;
    if (deletions > 0 && !fDel.AppendMany(delBytes.data(), deletions)) {
        const int err = errno;
        fDel.CutAfter(filedBefore);
        throw FilesNotWritten{err};
    }
    fDel.Close();
    deletionsFiled_ = true;
    for (plat::ReplacingFile* file : {&fNew, &fSha, &fSpa})
        if (!file->Commit())
            throw FilesNotWritten{file->Error()};
    for (const std::string& movedStem : movedStems)
        MoveMessageFiles(appDir_, movedStem);
    // The account's category captions count what its files now list.
    ctx_.HandOver([&](TRunHandOvers& b) { b.ShowCategoryCounts(accountId_, counts); });
}

} // namespace

Tdeletemail::Tdeletemail(int index, std::shared_ptr<TRunContext> context) : TRunWorker(index, std::move(context)) {}

void Tdeletemail::ThreadMain()
{
    try {
        DeleteMarkedMail();
    } catch (...) {
    }
    WorkerEnd(ctx_->state, RunKind::Delete);
}

void Tdeletemail::DeleteMarkedMail()
{
    DeleteRoutine routine(*this, *ctx_);
    routine.Run();
}
