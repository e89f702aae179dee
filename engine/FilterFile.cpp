#include "engine/FilterFile.h"

#include <unordered_set>
#include <utility>

#include "platform/ByteText.h"
#include "platform/Files.h"
#include "platform/IniFile.h"

namespace {

// A line "=" reads as an empty rule, which no list can hold.
std::vector<std::string> Rules(const plat::IniFile& ini, const char* section)
{
    std::vector<std::string> r = ini.ReadRules(section);
    std::erase_if(r, [](const std::string& rule) { return rule.empty(); });
    return r;
}

} // namespace

TFilterRules ReadFilterFile(const std::string& path)
{
    plat::IniFile ini(path);
    TFilterRules r;
    // The order the wizard takes them in; it matters only for which rows a
    // later section replaces, and no two sections share a list.
    r.Title = Rules(ini, "Title");
    r.Deliver = Rules(ini, "Deliver");
    r.Length = Rules(ini, "Length");
    r.Mail = Rules(ini, "Mail");
    return r;
}

namespace {

// Names folded as the profile file folds them: ASCII letters, but not the
// trail bytes of double-byte characters.
std::string Fold(const std::string& s)
{
    std::string out = s;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (plat::IsGbkLeadByte(out[i]) && i + 1 < out.size()) {
            ++i;
            continue;
        }
        out[i] = plat::LowCaseChar(out[i]);
    }
    return out;
}

// The lines as the profile reader takes them: ended by LF, a CR before the
// LF dropped. Unlike the text kit's splitter it does not stop at a NUL byte:
// the lines after one must survive the rewrite.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> out;
    // An editor's UTF-8 marks in front (one, or more from editors that add
    // theirs) are not read as part of the first line there either; the
    // rewrite puts one back (see WriteFilterFile).
    std::size_t pos = 0;
    while (bytes.compare(pos, 3, "\xEF\xBB\xBF") == 0)
        pos += 3;
    while (pos < bytes.size()) {
        std::size_t nl = bytes.find('\n', pos);
        std::size_t end = nl == std::string::npos ? bytes.size() : nl;
        std::size_t stop = end > pos && bytes[end - 1] == '\r' ? end - 1 : end;
        out.push_back(bytes.substr(pos, stop - pos));
        pos = nl == std::string::npos ? bytes.size() : nl + 1;
    }
    return out;
}

// A section line as the profile reader sees one: "[" first after blanks,
// the name up to "]" or the line's end.
bool IsSectionLine(const std::string& line, std::string* name)
{
    std::string t = plat::TrimLeft(line);
    if (t.empty() || t[0] != '[')
        return false;
    std::size_t close = t.find(']', 1);
    if (name)
        *name = plat::Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return true;
}

} // namespace

void WriteFilterFile(const std::string& path, const TFilterRules& rules)
{
    // Written by hand rather than through the settings-file writer: that one
    // keeps names holding "=" of ordinary sections apart in an escaped form,
    // and every length rule holds "=", while a filter file is read by other
    // copies of the program as plain "rule=" lines. A rule that would not
    // read back as itself ("[AD]" is a section line, ";x" a comment) takes
    // the escaped form of the rule sections, which the import reads.
    std::string bytes;
    const std::string existing = plat::ResolveCaseInsensitive(path);
    if (plat::FileExists(existing) && !plat::ReadWholeFile(existing, bytes))
        throw plat::EIniFileWriteError(path);
    std::vector<std::string> lines = Lines(bytes);
    plat::IniFile ini(path);
    ini.SetText(bytes);

    const std::pair<const char*, const std::vector<std::string>*> sections[] = {
        {"Title", &rules.Title}, {"length", &rules.Length}, {"Deliver", &rules.Deliver}, {"Mail", &rules.Mail}};
    for (const auto& [section, list] : sections) {
        std::unordered_set<std::string> seen;
        for (const std::string& r : ini.ReadRules(section))
            seen.insert(Fold(r));
        std::vector<std::string> added;
        for (const std::string& raw : *list) {
            std::string rule = plat::Trim(raw);
            if (rule.empty())
                continue;
            if (seen.insert(Fold(rule)).second)
                added.push_back(plat::StoredRuleName(rule) + "=");
        }
        if (added.empty() && ini.SectionExists(section))
            continue;
        std::size_t header = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string name;
            if (IsSectionLine(lines[i], &name) && plat::SameIniName(name, section)) {
                header = i;
                break;
            }
        }
        if (header == lines.size()) {
            lines.push_back(std::string("[") + section + "]");
            lines.insert(lines.end(), added.begin(), added.end());
            continue;
        }
        std::size_t at = header + 1;
        for (std::size_t i = header + 1; i < lines.size() && !IsSectionLine(lines[i], nullptr); ++i)
            if (!plat::Trim(lines[i]).empty())
                at = i + 1;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), added.begin(), added.end());
    }
    // The file began with a mark: one goes back in front, for the editor
    // that put it there; the reader skips every one.
    std::string out = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? "\xEF\xBB\xBF" : "";
    for (const std::string& l : lines)
        out += l + "\r\n";
    if (!plat::WriteFileAtomic(existing, out, plat::ReplaceTarget::UserChosen))
        throw plat::EIniFileWriteError(path);
}

std::string WithRubExtension(const std::string& path)
{
    std::size_t slash = path.find_last_of('/');
    std::size_t name = slash == std::string::npos ? 0 : slash + 1;
    if (path.find('.', name) != std::string::npos)
        return path;
    return path + ".rub";
}
