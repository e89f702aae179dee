/*
 * Keeps registry-like keys and values in memory, filled from a text file or by single writes, and
 * answers lookups. Paths from callers and files alike pass through one normaliser and are then
 * upper-cased, so lookups use one folded form while a second map remembers the spelling for
 * listing. One mutex guards both maps: the methods that use them take it, and the key-adding
 * helper expects it held. The shared instance tries to load its file once, before the first caller
 * gets it.
 */
#include "platform/Registry.h"

#include "platform/ByteText.h"
#include "platform/Files.h"

#include <cstdlib>

namespace plat {

namespace {

const char* RootName(RegRoot root)
{
    switch (root) {
    case RegRoot::CurrentUser:
        return "HKEY_CURRENT_USER";
    case RegRoot::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case RegRoot::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "";
}

// Long and short names give the same enum value, so "HKCU\X" in a file and CurrentUser in a call
// reach one key. On false, root is left as it was.
bool ParseRoot(std::string_view s, RegRoot& root)
{
    if (SameText(s, "HKEY_CURRENT_USER") || SameText(s, "HKCU"))
        root = RegRoot::CurrentUser;
    else if (SameText(s, "HKEY_LOCAL_MACHINE") || SameText(s, "HKLM"))
        root = RegRoot::LocalMachine;
    else if (SameText(s, "HKEY_CLASSES_ROOT") || SameText(s, "HKCR"))
        root = RegRoot::ClassesRoot;
    else
        return false;
    return true;
}

// Root and sub-key joined with single backslashes, no backslash at either
// end (callers write "Software\\X\\" and "\\Software\\X" alike).
std::string FullPath(RegRoot root, std::string_view key)
{
    // Empty parts are dropped: CurrentUser with "\Software\\X\" gives
    // "HKEY_CURRENT_USER\Software\X", and an empty key gives the root name alone.
    std::string r = RootName(root);
    std::size_t i = 0;
    while (i < key.size()) {
        while (i < key.size() && key[i] == '\\')
            ++i;
        std::size_t j = i;
        while (j < key.size() && key[j] != '\\')
            ++j;
        if (j > i) {
            r.push_back('\\');
            r.append(key.substr(i, j - i));
        }
        i = j;
    }
    return r;
}

// A field that starts with a double quote runs to the closing quote, with
// \" and \\ standing for a quote and a backslash (the registry export form);
// pos moves past it. Returns false for a quote that is never closed.
bool ReadQuoted(std::string_view t, std::size_t& pos, std::string& out)
{
    out.clear();
    for (std::size_t i = pos + 1; i < t.size(); ++i) {
        // A backslash before any other byte is kept as it is, so "C:\temp" reads the same without
        // doubling.
        if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == '"' || t[i + 1] == '\\')) {
            out.push_back(t[++i]);
        } else if (t[i] == '"') {
            pos = i + 1;
            return true;
        } else {
            out.push_back(t[i]);
        }
    }
    return false;
}

} // namespace

Registry& Registry::Instance()
{
    static Registry r;
    static std::once_flag once;
    // Other threads arriving meanwhile wait here until the load has ended. A later Clear() does
    // not bring the file back.
    std::call_once(once, [] {
        if (const char* f = std::getenv("QUILLRANE_REGISTRY"); f && *f)
            r.LoadFile(f);
    });
    return r;
}

void Registry::Clear()
{
    std::lock_guard<std::mutex> lock(mu_);
    keys_.clear();
    spelling_.clear();
}

// Needs mu_ held by the caller, since the mutex is not recursive. For
// "HKEY_CURRENT_USER\Software\X" the loop adds three keys, shortest first; try_emplace leaves
// values already stored and the first spelling untouched.
void Registry::AddKeyLocked(const std::string& full)
{
    // Every ancestor exists too, as in the real registry.
    for (std::size_t p = full.find('\\'); ; p = full.find('\\', p + 1)) {
        std::string part = p == std::string::npos ? full : full.substr(0, p);
        std::string folded = UpperCase(part);
        keys_.try_emplace(folded);
        spelling_.try_emplace(folded, part);
        if (p == std::string::npos)
            break;
    }
}

bool Registry::LoadFile(const std::string& path)
{
    std::string bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    std::lock_guard<std::mutex> lock(mu_);
    std::string current; // folded full path of the open key; empty: none
    for (const std::string& raw : SplitLines(bytes)) {
        std::string_view line = raw;
        std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '#')
            continue;
        if (trimmed.front() == '[' && trimmed.back() == ']') {
            std::string inner = trimmed.substr(1, trimmed.size() - 2);
            std::size_t cut = inner.find('\\');
            RegRoot root;
            // Closed before the root is checked, so values under an unknown root do not land in
            // the key before it.
            current.clear();
            if (!ParseRoot(inner.substr(0, cut), root))
                continue; // an unknown root: its values are skipped
            std::string full = FullPath(root, cut == std::string::npos ? std::string_view() : std::string_view(inner).substr(cut));
            AddKeyLocked(full);
            current = UpperCase(full);
            continue;
        }
        if (current.empty())
            continue;
        std::string_view t = trimmed;
        std::string name, value;
        std::size_t pos = 0;
        if (t.front() == '"') {
            if (!ReadQuoted(t, pos, name))
                continue;
            while (pos < t.size() && IsBlankByte(t[pos]))
                ++pos;
            if (pos >= t.size() || t[pos] != '=')
                continue;
        } else {
            pos = t.find('=');
            if (pos == std::string_view::npos)
                continue;
            name = Trim(t.substr(0, pos));
            // Only the unquoted "@" means the default value; a quoted one is a value named "@".
            if (name == "@")
                name.clear();
        }
        ++pos; // past "="
        while (pos < t.size() && IsBlankByte(t[pos]))
            ++pos;
        // A quoted value follows the export form; any other value is the rest
        // of the line as it stands (a command line with its own quotes).
        if (pos < t.size() && t[pos] == '"') {
            // Parsing moves a copy of pos, so the raw text can still be taken when the quoted part
            // is not the whole value: "a.exe" /x stays complete with its quotes.
            std::size_t end = pos;
            if (!ReadQuoted(t, end, value) || !Trim(t.substr(end)).empty())
                value = std::string(t.substr(pos));
        } else {
            value = std::string(t.substr(pos));
        }
        keys_[current][UpperCase(name)] = value;
    }
    return true;
}

void Registry::SetValue(RegRoot root, const std::string& key, const std::string& name, const std::string& value)
{
    std::string full = FullPath(root, key);
    std::lock_guard<std::mutex> lock(mu_);
    AddKeyLocked(full);
    keys_[UpperCase(full)][UpperCase(name)] = value;
}

bool Registry::KeyExists(RegRoot root, const std::string& key) const
{
    std::lock_guard<std::mutex> lock(mu_);
    return keys_.count(UpperCase(FullPath(root, key))) != 0;
}

// value is written only on success, so a caller's preset survives a missing key or name.
bool Registry::GetValue(RegRoot root, const std::string& key, const std::string& name, std::string& value) const
{
    std::lock_guard<std::mutex> lock(mu_);
    auto k = keys_.find(UpperCase(FullPath(root, key)));
    if (k == keys_.end())
        return false;
    auto v = k->second.find(UpperCase(name));
    if (v == k->second.end())
        return false;
    value = v->second;
    return true;
}

std::vector<std::string> Registry::SubKeys(RegRoot root, const std::string& key) const
{
    std::string prefix = UpperCase(FullPath(root, key)) + "\\";
    std::vector<std::string> names;
    std::lock_guard<std::mutex> lock(mu_);
    // Sorted order puts paths sharing the prefix side by side, so the scan stops at the first that
    // differs. The prefix's closing backslash keeps "Software2" out of the list for "Software".
    for (auto it = spelling_.lower_bound(prefix); it != spelling_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it) {
        // A further backslash marks a deeper key: below "Software", "X" is listed and "X\Y" is
        // not. Cutting the spelling at the folded prefix's length relies on folding keeping
        // lengths.
        if (it->first.find('\\', prefix.size()) == std::string::npos)
            names.push_back(it->second.substr(prefix.size()));
    }
    return names;
}

} // namespace plat
