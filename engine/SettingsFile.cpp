#include "engine/SettingsFile.h"

#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "platform/DataProtection.h"
#include "platform/Files.h"

namespace settings {

const std::string& wizard::MyEmailPrompt()
{
    static const std::string prompt = plat::Gbk("在这里填写您的Email地址");
    return prompt;
}

std::string reply::DefaultMyEmail(const std::string& account, const std::string& server)
{
    return plat::Trim(account) + "@" + plat::Trim(server);
}

std::recursive_mutex& SettingsFileLock()
{
    static std::recursive_mutex lock;
    return lock;
}

std::string SettingsFilePath() { return plat::AppDir() + "wendrake.ini"; }

namespace {

// Protected form when the stored text carries the marker; anything else is
// the form files written before hold, which the given legacy reading turns
// into the secret.
template <class Legacy>
std::string RevealStored(const std::string& stored, Legacy legacy)
{
    if (plat::IsProtected(stored))
        return plat::UnprotectSecret(stored);
    return legacy(stored);
}

} // namespace

AccountEntry ParseAccountEntry(const std::string& name, const std::string& value)
{
    AccountEntry a;
    const std::string n = plat::Trim(name);
    std::size_t brace = n.find('{');
    if (brace != std::string::npos)
        a.user = n.substr(0, brace);

    const std::string v = plat::Trim(value);
    std::size_t open = v.find('[');
    std::size_t close = v.find(']');
    if (open != std::string::npos) {
        a.server = v.substr(0, open);
        if (close != std::string::npos && close > open) {
            const std::string stored = v.substr(open + 1, close - open - 1);
            a.password = RevealStored(stored, ScramblePassword);
            if (a.password.empty() && plat::IsProtected(stored))
                a.unreadablePassword = stored;
        }
    }
    if (close != std::string::npos)
        a.caption = v.substr(close + 1);
    return a;
}

std::pair<std::string, std::string> FormatAccountEntry(const AccountEntry& account, int index)
{
    // The protected text is the marker and base64, so it holds no "]" and no
    // line break and the entry reads back whole.
    const std::string password = plat::Trim(account.password);
    const std::string stored = password.empty() && plat::IsProtected(account.unreadablePassword)
                                   ? account.unreadablePassword
                                   : plat::ProtectSecret(password);
    return {account.user + "{" + std::to_string(index) + "}", account.server + "[" + stored + "]"};
}

std::vector<AccountEntry> ReadAccounts(const plat::IniFile& ini)
{
    std::vector<AccountEntry> r;
    for (const std::string& name : ini.ReadSection(kAccount))
        r.push_back(ParseAccountEntry(name, ini.ReadString(kAccount, name, "")));
    return r;
}

void WriteAccounts(plat::IniFile& ini, const std::vector<AccountEntry>& accounts)
{
    SettingsFileGuard guard(SettingsFileLock());
    // Protect every password first: a failure then leaves the file alone.
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(accounts.size());
    for (std::size_t i = 0; i < accounts.size(); ++i)
        entries.push_back(FormatAccountEntry(accounts[i], static_cast<int>(i)));
    plat::IniBatch batch(ini);
    ini.EraseSection(kAccount);
    for (const auto& [name, value] : entries)
        ini.WriteString(kAccount, name, value);
    batch.Commit();
}

std::string ReadSmtpPassword(const plat::IniFile& ini)
{
    return RevealStored(ini.ReadString(kSmtp, kSmtpPassword, ""), [](const std::string& s) { return s; });
}

std::string UnreadableSmtpPassword(const plat::IniFile& ini)
{
    const std::string stored = ini.ReadString(kSmtp, kSmtpPassword, "");
    return plat::IsProtected(stored) && plat::UnprotectSecret(stored).empty() ? stored : std::string();
}

void WriteSmtpPassword(plat::IniFile& ini, const std::string& password)
{
    SettingsFileGuard guard(SettingsFileLock());
    ini.WriteString(kSmtp, kSmtpPassword, password.empty() ? std::string() : plat::ProtectSecret(password));
}

} // namespace settings
