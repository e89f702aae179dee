// Merges arbitrary bytes, read as a downloaded update document, into a
// settings file (the bytes after the first NUL), and checks what the merge
// promises: every rule of the four update sections is in its rule section
// afterwards, the rules that were there keep their order at the front,
// nothing else of the file changes, and the saved text reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/OnlineUpdate.h"
#include "engine/SettingsFile.h"
#include "fuzz/FuzzKit.h"
#include "platform/ByteText.h"
#include "platform/IniFile.h"

namespace {

// A rule as a rule section can hold it: a CR, LF or NUL may be stored as a
// blank.
std::string Storable(std::string rule)
{
    for (char& c : rule)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return plat::Trim(rule);
}

bool Contains(const std::vector<std::string>& rules, const std::string& rule)
{
    for (const auto& r : rules)
        if (plat::SameIniName(r, rule) || plat::SameIniName(Storable(r), Storable(rule)))
            return true;
    return false;
}

const char* const kUpdateSections[] = {"Title", "Deliver", "Mid", "Mail"};
const char* const kRuleSections[] = {settings::kRuleTitle, settings::kRuleDeliver, settings::kRuleMsgId,
                                     settings::kRuleAddr};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string updateText = input.substr(0, cut);
    const std::string settingsText = cut == std::string::npos
        ? std::string("[RMail_title]\r\nspam=\r\n[MailCheck]\r\ncheckTime=5\r\n[RMail_trust]\r\nme@x=\r\n")
        : input.substr(cut + 1);

    plat::IniFile update("/nonexistent-fuzz-dir/tmp/wendrake.upd");
    update.SetText(updateText);
    plat::IniFile ini("/nonexistent-fuzz-dir/wendrake.ini");
    ini.SetText(settingsText);

    std::vector<std::vector<std::string>> before;
    for (const char* s : kRuleSections)
        before.push_back(ini.ReadRules(s));
    const std::vector<std::string> untouched = {settings::kRuleLength, settings::kRuleTrust, settings::kMailCheck,
                                                settings::kAccount};
    std::vector<std::vector<std::string>> untouchedBefore;
    for (const auto& s : untouched)
        untouchedBefore.push_back(ini.ReadRules(s));
    const std::string checkTime = ini.ReadString(settings::kMailCheck, settings::kCheckTime, "none");

    // Writes stay in memory: the batch is never saved.
    plat::IniBatch batch(ini);
    MergeUpdateDocument(update, ini);

    for (std::size_t i = 0; i < 4; ++i) {
        const std::vector<std::string> after = ini.ReadRules(kRuleSections[i]);
        Check(after.size() >= before[i].size());
        for (std::size_t k = 0; k < before[i].size(); ++k)
            Check(plat::SameIniName(after[k], before[i][k]));
        std::size_t used = 1;
        for (const auto& name : update.ReadRules(kUpdateSections[i])) {
            if (used + name.size() + 1 > kUpdateRuleNameBytes)
                break;
            used += name.size() + 1;
            const std::string rule = plat::Trim(name);
            if (!rule.empty())
                Check(Contains(after, rule));
        }
    }
    for (std::size_t i = 0; i < untouched.size(); ++i)
        Check(ini.ReadRules(untouched[i]) == untouchedBefore[i]);
    Check(ini.ReadString(settings::kMailCheck, settings::kCheckTime, "none") == checkTime);

    plat::IniFile again("/nonexistent-fuzz-dir/wendrake.ini");
    again.SetText(ini.Text());
    Check(again.ReadSections() == ini.ReadSections());
    for (const char* s : kRuleSections)
        Check(again.ReadRules(s) == ini.ReadRules(s));
    return 0;
}
