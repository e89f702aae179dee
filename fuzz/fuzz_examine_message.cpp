// One examined message as a check takes it: the rule lists go from the
// settings file to their export files and back, the message comes as the
// server's reply to RETR (or TOP), and the classification, the report lines,
// the record and the file stem are made from them as the checking worker
// makes them. Checks what the user meets: every rule reaches the check as
// it stands in the settings, a rule found in the message makes it spam, a
// report line is one line, the record reads back as it was filed and finds
// the message's files, and those files can be made in tmp.
//
// Input: one byte of options, then settings text up to the first NUL, then
// the message as the server sends it (without "+OK" and the end line). With
// no NUL, all of it is the message and there are no rules.
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "engine/Classify.h"
#include "engine/ExaminedMessage.h"
#include "engine/IpRange.h"
#include "engine/MailListRecord.h"
#include "engine/MessageReport.h"
#include "engine/RuleLists.h"
#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "fuzz/FuzzKit.h"
#include "platform/ByteText.h"
#include "platform/IniFile.h"
#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

namespace {

const std::string kUser = "alice";
const std::string kAccountId = "alice[pop.example]";

// A rule as its export file holds it: on one line, trimmed.
std::string Exported(std::string rule)
{
    for (char& c : rule)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return plat::Trim(rule);
}

bool IsOneLine(const std::string& line)
{
    return line.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A file of that name can be made in tmp (and is removed again).
bool CanMake(const std::string& name)
{
    const std::string path = Folder() + "tmp/" + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(path.c_str());
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const unsigned options = data[0];
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = rest.find('\0');
    const std::string settingsText = cut == std::string::npos ? std::string() : rest.substr(0, cut);
    const std::string message = cut == std::string::npos ? rest : rest.substr(cut + 1);

    static const bool folders = [] {
        return ::mkdir((Folder() + "tmp").c_str(), 0700) == 0 && ::mkdir((Folder() + "tmp/deleted").c_str(), 0700) == 0;
    }();
    Check(folders);

    // The rules, as a check start exports them and a worker loads them.
    plat::IniFile ini(Folder() + "wendrake.ini");   // read from the text, never saved
    ini.SetText(settingsText);
    ExportRuleLists(ini, Folder());
    TRuleLists rules;
    LoadRuleLists(rules, Folder());
    const std::pair<const char*, const std::vector<std::string>*> lists[] = {
        {settings::kRuleTitle, &rules.TitleRules},   {settings::kRuleAddr, &rules.AddrRules},
        {settings::kRuleMsgId, &rules.MidRules},     {settings::kRuleDeliver, &rules.DeliverRules},
        {settings::kRuleLength, &rules.LengthRules}, {settings::kRuleTrust, &rules.TrustRules},
    };
    for (const auto& [section, list] : lists) {
        const std::vector<std::string> stored = ini.ReadRules(section);
        Check(list->size() == stored.size());
        for (std::size_t i = 0; i < stored.size(); ++i)
            Check((*list)[i] == Exported(stored[i]));
    }

    TClassifyOptions opt;
    opt.contentCheck = options & 1;
    opt.checkNoMsg = options & 2;
    opt.checkDeliver = options & 4;
    opt.DeleteRubbish = options & 8;
    const bool headerOnly = !opt.contentCheck || (options & 16);
    const int msgSize = static_cast<int>(message.size());

    // The fetch.
    TIdPOP3 client;
    client.AdoptBuffer("+OK\r\n" + message + "\r\n.\r\n");
    TIdMessage m;
    bool unreadable = false;
    try {
        if (headerOnly)
            client.DownloadHeader(1, m);
        else if (!client.DownloadMessage(1, m))
            unreadable = true;
    } catch (...) {
        if (headerOnly || !client.HeaderBlockRead())
            unreadable = true;
    }
    if (client.MessageCut())
        unreadable = true;

    // The examination, as the worker makes it (a relay is placed by its
    // addresses alone: there is no IP table here).
    std::vector<std::string> section;
    MessageReport report(section);
    ExaminedMessage ex(
        m, {.unreadable = unreadable, .size = msgSize, .number = 1, .seqNo = 1, .user = kUser, .accountId = kAccountId},
        rules, opt, report, [](const std::string& relay) { return ExtractIPv4List(relay); });
    const TMessageClassifier& k = ex.classifier;
    const MailListRecord& r = ex.record;
    if (ex.verdict == TVerdict::Spam)
        report.Line(k.VerdictLine());

    // What the verdict promises.
    if (!unreadable) {
        if (!FindRule(rules.TitleRules, r.SubjectText).empty() || !FindRule(rules.AddrRules, r.FromText).empty() ||
            (opt.contentCheck && !FindRule(rules.MidRules, JoinLines(ex.body)).empty()))
            Check(ex.verdict == TVerdict::Spam);
        if (ex.verdict == TVerdict::Friendly)
            Check(k.Trusted() && !k.BlacklistHit());
    } else {
        Check(ex.verdict == TVerdict::Suspicious);
    }
    // The report is read line by line: a line of it is one line.
    for (const std::string& line : section)
        Check(IsOneLine(line));

    // A row read back from its file shows what was filed, reads the same
    // after the next save, and finds the message's files.
    const std::string filed = EncodeMailListRecord(r);
    Check(filed.size() == kMailListRecordSize);
    const MailListRecord back = DecodeMailListRecord(filed.data());
    Check(DecodeMailListRecord(EncodeMailListRecord(back).data()) == back);
    Check(back.Verdict == r.Verdict);
    Check(MakeFileStem(back.MessageKey) == ex.stem);

    // The message's files lie in tmp under that stem.
    const std::string& stem = ex.stem;
    if (!stem.empty()) {
        Check(stem.find('/') == std::string::npos);
        Check(CanMake(stem + ".msg"));
        if (opt.contentCheck)
            Check(CanMake(stem));
    }
    m.ClearMessage();
    return 0;
}
