/*
 * Moves the wizard's values between the settings file and a plain TWizardSettings struct, and
 * holds two checks on typed text. Loading reads the keys with their defaults, then the accounts
 * and the six rule sections, trimming rules and account users. Saving runs the other way under the
 * settings-file lock, with its writes gathered in one batch that ends in a commit. KeptNumberText
 * and AccountRefusal touch no file: they work on the texts passed in, and neither loading nor
 * saving calls them.
 */
#include "engine/WizardSettings.h"

#include "engine/RuleLists.h"
#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/IniFile.h"

using namespace settings;

namespace {

// Rules that are blank after trimming are dropped; the rest keep their file order, duplicates
// included.
std::vector<std::string> TrimmedRules(const plat::IniFile& ini, const char* section)
{
    std::vector<std::string> r;
    for (const std::string& rule : ini.ReadRules(section)) {
        std::string t = plat::Trim(rule);
        if (!t.empty())
            r.push_back(t);
    }
    return r;
}

std::string CutBeforeParen(const std::string& text)
{
    std::size_t p = text.find('(');
    return p == std::string::npos ? text : text.substr(0, p);
}

} // namespace

TWizardSettings LoadWizardSettings(const plat::IniFile& ini)
{
    TWizardSettings s;
    s.AuthType = ini.ReadInteger(kSmtp, kAuthType, wizard::kAuthType);
    s.SmtpServer = ini.ReadString(kSmtp, kSmtpServer, wizard::kSmtpServer);
    s.SmtpPort = ini.ReadString(kSmtp, kSmtpPort, wizard::kSmtpPort);
    s.SmtpAccount = ini.ReadString(kSmtp, kSmtpAccount, wizard::kSmtpAccount);
    s.SmtpPassword = ReadSmtpPassword(ini);
    s.MyEmail = ini.ReadString(kSmtp, kMyEmail, "");
    if (s.MyEmail == wizard::MyEmailPrompt())
        s.MyEmail.clear();

    s.AutoCheck = ini.ReadBool(kMailCheck, kAutoCheck, wizard::kAutoCheck);
    s.CheckTime = ini.ReadString(kMailCheck, kCheckTime, wizard::kCheckTime);
    s.DeleteRubbish = ini.ReadBool(kMailCheck, kDeleteRubbish, wizard::kDeleteRubbish);
    s.CheckDeliver = ini.ReadBool(kMailCheck, kCheckDeliver, wizard::kCheckDeliver);
    s.CheckNoMsg = ini.ReadBool(kMailCheck, kCheckNoMsg, wizard::kCheckNoMsg);
    s.ClearMoreRub = ini.ReadBool(kMailCheck, kClearMoreRub, wizard::kClearMoreRub);
    s.ClearMoreRubNum = ini.ReadString(kMailCheck, kClearMoreRubNum, wizard::kClearMoreRubNum);
    s.CheckSkipBytes = ini.ReadBool(kMailCheck, kCheckSkipBytes, wizard::kCheckSkipBytes);
    s.SkipBytes = ini.ReadString(kMailCheck, kSkipBytes, wizard::kSkipBytes);
    s.MailProg = ini.ReadString(kMailCheck, kMailProg, wizard::kMailProg);

    // Section account gives no display name, so AccountName stays empty for loaded rows.
    for (const AccountEntry& a : ReadAccounts(ini))
        s.Accounts.push_back({a.server, plat::Trim(a.user), a.password, ""});

    s.AddrRules = TrimmedRules(ini, kRuleAddr);
    s.LengthRules = TrimmedRules(ini, kRuleLength);
    s.TitleRules = TrimmedRules(ini, kRuleTitle);
    s.MsgIdRules = TrimmedRules(ini, kRuleMsgId);
    s.DeliverRules = TrimmedRules(ini, kRuleDeliver);
    s.TrustRules = TrimmedRules(ini, kRuleTrust);
    return s;
}

void SaveWizardSettings(plat::IniFile& ini, const TWizardSettings& s)
{
    // Declared before the batch, so it is destroyed after it: the lock still holds while the batch
    // is torn down, also when an exception leaves this function.
    SettingsFileGuard guard(SettingsFileLock());
    // Protect the passwords before anything is written, so a failure there
    // leaves the file alone too.
    std::vector<AccountEntry> accounts;
    accounts.reserve(s.Accounts.size());
    // AccountEntry takes the user first, TWizardAccount the server first; swapping them would
    // still compile, as both are strings.
    for (const TWizardAccount& a : s.Accounts)
        accounts.push_back({a.User, a.Server, a.Password, ""});

    plat::IniBatch batch(ini);
    ini.WriteInteger(kSmtp, kAuthType, s.AuthType);
    // The cut can leave a blank at the end, hence the outer trim: "mail.test (office)" becomes
    // "mail.test " and then "mail.test".
    ini.WriteString(kSmtp, kSmtpServer, plat::Trim(CutBeforeParen(plat::Trim(s.SmtpServer))));
    ini.WriteString(kSmtp, kSmtpPort, plat::Trim(s.SmtpPort));
    ini.WriteString(kSmtp, kSmtpAccount, plat::Trim(s.SmtpAccount));
    WriteSmtpPassword(ini, plat::Trim(s.SmtpPassword));
    ini.WriteString(kSmtp, kMyEmail, plat::Trim(s.MyEmail));

    WriteAccounts(ini, accounts);

    const std::pair<const char*, const std::vector<std::string>*> rules[] = {
        {kRuleAddr, &s.AddrRules},   {kRuleLength, &s.LengthRules},   {kRuleTitle, &s.TitleRules},
        {kRuleMsgId, &s.MsgIdRules}, {kRuleDeliver, &s.DeliverRules}, {kRuleTrust, &s.TrustRules}};
    for (const auto& [section, list] : rules) {
        // Without the erase, rules the user removed would stay in the file. An empty list
        // therefore leaves its section without rules.
        ini.EraseSection(section);
        for (const std::string& rule : *list)
            if (!plat::Trim(rule).empty())
                WriteRuleLine(ini, section, plat::Trim(rule));
    }

    ini.WriteBool(kMailCheck, kCheckSkipBytes, s.CheckSkipBytes);
    ini.WriteString(kMailCheck, kSkipBytes, NormalizeNumberText(s.SkipBytes));
    ini.WriteBool(kMailCheck, kAutoCheck, s.AutoCheck);
    ini.WriteString(kMailCheck, kCheckTime, NormalizeNumberText(s.CheckTime));
    ini.WriteBool(kMailCheck, kClearMoreRub, s.ClearMoreRub);
    ini.WriteString(kMailCheck, kClearMoreRubNum, NormalizeNumberText(s.ClearMoreRubNum));
    // TWizardSettings has no field for this key, so a value stored as off is not shown on loading
    // and is turned on by each save.
    ini.WriteBool(kMailCheck, kCheckSummary, true);
    ini.WriteBool(kMailCheck, kDeleteRubbish, s.DeleteRubbish);
    ini.WriteBool(kMailCheck, kCheckDeliver, s.CheckDeliver);
    ini.WriteBool(kMailCheck, kCheckNoMsg, s.CheckNoMsg);
    ini.WriteString(kMailCheck, kMailProg, plat::Trim(s.MailProg));
    batch.Commit();
}

std::string KeptNumberText(const std::string& storedText, const std::string& boxText, bool edited)
{
    std::string shown = NormalizeNumberText(boxText);
    // An edited box wins even when its number is smaller than the stored one: the change was the
    // user's.
    if (edited)
        return shown;
    // The default -1 marks text that is no number. An unreadable or negative stored text thus
    // never displaces the box's text, while an unreadable box gives way to a valid stored number.
    const long long stored = plat::StrToInt64Def(plat::Trim(storedText), -1);
    const long long kept = plat::StrToInt64Def(shown, -1);
    // Unedited, stored "1500" against a box showing "500" returns "1500"; stored "250" against
    // "250" falls through to the box's normalized text.
    if (stored >= 0 && kept != stored)
        return plat::Trim(storedText);
    return shown;
}

// The first rule broken decides the message, so a caller learns of one fault at a time. Empty
// texts pass every test here.
std::string AccountRefusal(const std::string& user, const std::string& server, const std::string& password)
{
    if (user.find_first_of("={[\r\n") != std::string::npos)
        return plat::Gbk("“POP3帐户名”不能含有“=”、“{”、“[”或换行：这样的名字存入配置文件后会读成另一个帐号。");
    if (server.find_first_of("[]\r\n") != std::string::npos)
        return plat::Gbk("“POP3服务器”不能含有“[”、“]”或换行：这样的服务器名存入配置文件后会读成另一个服务器。");
    // The names make the file names of the account's results in tmp.
    if (user.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return plat::Gbk("“POP3帐户名”不能含有“/”或空字符：帐号的结果文件以它命名。");
    if (server.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return plat::Gbk("“POP3服务器”不能含有“/”或空字符：帐号的结果文件以它命名。");
    if (password.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return plat::Gbk("“密码”含有换行或空字符，无法保存。");
    return {};
}
