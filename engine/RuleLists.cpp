#include "engine/RuleLists.h"

#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <cstring>

#include "engine/SettingsFile.h"
#include "engine/WinReg.h"
#include "platform/ByteText.h"
#include "platform/FileOverwrite.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace {

struct RuleFile {
    const char* section;
    const char* file;
};

// The export order.
constexpr RuleFile kExports[] = {
    {settings::kRuleAddr, "tmp/mraddr.lst"},     {settings::kRuleLength, "tmp/mrlen.lst"},
    {settings::kRuleMsgId, "tmp/mrmid.lst"},     {settings::kRuleTitle, "tmp/mrtitle.lst"},
    {settings::kRuleDeliver, "tmp/mrdelive.lst"}, {settings::kRuleTrust, "tmp/mrTrust.lst"},
};

void LoadList(std::vector<std::string>& list, const std::string& path)
{
    std::string bytes;
    if (!plat::ReadWholeFile(plat::ResolveCaseInsensitive(path), bytes))
        return;
    // A NUL is a byte of its rule, not the end of the list.
    for (std::string_view line : SplitByteLines(bytes))
        list.emplace_back(line);
}

// A rule is one line of its list file, always: a line break inside it would
// make two rules of it ("Bob" CR "." would trust every dotted address), a
// NUL would end it for many a reader.
std::string OneLine(std::string rule)
{
    for (char& c : rule)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return rule;
}

} // namespace

ERuleExportError::ERuleExportError(const std::string& path, int err)
    : std::runtime_error("Cannot create file " + path + ": " + plat::ErrorText(err))
{
}

void ExportRuleLists(const plat::IniFile& ini, const std::string& appDir)
{
    for (const auto& e : kExports) {
        std::string text;
        for (const auto& rule : ini.ReadRules(e.section)) {
            text += plat::Trim(OneLine(rule));
            text += "\r\n";
        }
        std::string path = appDir + e.file;
        // The lists lie in tmp: a link planted there is replaced, not
        // written through. They are made again from the settings at every
        // check, and mostly hold what they held: a list that is unchanged is
        // not written, and none needs to outlast a power cut.
        if (!plat::OverwriteWholeFile(path, text))
            throw ERuleExportError(path, errno);
    }
}

void ExportRuleLists()
{
    plat::IniFile ini(settings::SettingsFilePath());
    ExportRuleLists(ini, plat::AppDir());
}

void LoadRuleLists(TRuleLists& lists, const std::string& appDir)
{
    lists = TRuleLists{};
    LoadList(lists.TitleRules, appDir + "tmp/mrtitle.lst");
    LoadList(lists.TrustRules, appDir + "tmp/mrTrust.lst");
    LoadList(lists.AddrRules, appDir + "tmp/mraddr.lst");
    LoadList(lists.DeliverRules, appDir + "tmp/mrdelive.lst");
    LoadList(lists.LengthRules, appDir + "tmp/mrlen.lst");
    LoadList(lists.MidRules, appDir + "tmp/mrmid.lst");
}

void LoadRuleLists(TRuleLists& lists) { LoadRuleLists(lists, plat::AppDir()); }

namespace {

char Up(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Whether the upper-case text holds the rule in upper case. Every message
// meets every rule, so the rule is folded while it is compared instead of
// being copied to upper case first.
bool HoldsFolded(std::string_view upper, std::string_view rule)
{
    if (rule.empty() || rule.size() > upper.size())
        return false;
    const char first = Up(rule[0]);
    const char* at = upper.data();
    const char* const last = upper.data() + (upper.size() - rule.size());
    while (at <= last) {
        at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
        if (!at)
            return false;
        std::size_t k = 1;
        while (k < rule.size() && at[k] == Up(rule[k]))
            ++k;
        if (k == rule.size())
            return true;
        ++at;
    }
    return false;
}

} // namespace

std::string FindRule(const std::vector<std::string>& rules, std::string_view text)
{
    const std::string upper = plat::UpperCase(plat::Trim(text));
    // The byte pairs of the text, hashed into a small table: a rule whose
    // first two bytes are not among them cannot be in the text, and most
    // rules are passed over on that alone.
    constexpr unsigned kSlots = 4096;
    std::uint64_t pairs[kSlots / 64] = {};
    auto slot = [](unsigned char a, unsigned char b) { return (a * 131u + b) % kSlots; };
    for (std::size_t i = 0; i + 1 < upper.size(); ++i) {
        unsigned k = slot(static_cast<unsigned char>(upper[i]), static_cast<unsigned char>(upper[i + 1]));
        pairs[k / 64] |= std::uint64_t{1} << (k % 64);
    }
    for (const auto& rule : rules) {
        if (rule.size() >= 2) {
            unsigned k = slot(static_cast<unsigned char>(Up(rule[0])), static_cast<unsigned char>(Up(rule[1])));
            if (!(pairs[k / 64] & (std::uint64_t{1} << (k % 64))))
                continue;
        }
        if (HoldsFolded(upper, rule))
            return rule;
    }
    return {};
}

void WriteRuleLine(plat::IniFile& ini, const std::string& section, const std::string& rule)
{
    ini.WriteRule(section, OneLine(rule));
}
