#include "platform/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_map>
#include <unordered_set>

#include "platform/ByteText.h"
#include "platform/Files.h"

namespace plat {

EIniFileWriteError::EIniFileWriteError(const std::string& path) : std::runtime_error("Unable to write to " + path) {}

namespace {

// Marks a stored text as escaped: a backslash and a colon. Only texts that begin with it are
// decoded, so ordinary backslashes, as in a folder path, stay as they are.
const std::string kEscape = "\\:";

// Folds ASCII letters for comparison, but leaves each GBK double-byte
// character whole: its trail byte may be an ASCII letter, and two different
// characters must not become one name.
std::string FoldName(const std::string& s)
{
    std::string r;
    r.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Copies both bytes of the pair, stepping i past the trail byte so that the next round
        // cannot fold it as a letter.
        if (IsGbkPairAt(s, i)) {
            r += s[i];
            r += s[++i];
        } else {
            r += UpCaseChar(s[i]);
        }
    }
    return r;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// Tells whether t would be read back differently if written plainly. Text that already begins with
// the mark must be escaped too, or the reader would decode something that was never encoded.
bool NeedsEscape(const std::string& t, bool isName, bool ruleSection)
{
    if (StartsWith(t, kEscape))
        return true;
    for (char c : t)
        if (c == '\r' || c == '\n' || c == '\0')
            return true;
    // As the first character of a line, either of these would turn the entry into a section header
    // or a comment.
    if (isName && !t.empty() && (t[0] == '[' || t[0] == ';'))
        return true;
    // An "=" moves the split of the line: the first one in an ordinary
    // section ends the name, the last one in a rule section ends the rule.
    bool splits = isName ? !ruleSection : ruleSection;
    return splits && t.find('=') != std::string::npos;
}

// Escapes byte by byte: a backslash is doubled and the special bytes become \x and two hex digits.
// "a=b" is stored as \:a\x3Db, since "=" is 0x3D. The "=" is encoded even where it would do no
// harm, so the result suits both kinds of section.
std::string Escape(const std::string& t)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string r = kEscape;
    for (char c : t) {
        if (c == '\\') {
            r += "\\\\";
        } else if (c == '\r' || c == '\n' || c == '\0' || c == '=') {
            auto b = static_cast<unsigned char>(c);
            r += "\\x";
            r += hex[b >> 4];
            r += hex[b & 15];
        } else {
            r += c;
        }
    }
    return r;
}

// The stored form back to the text; a malformed escape stays as it stands.
std::string Unescape(const std::string& t)
{
    if (!StartsWith(t, kEscape))
        return t;
    std::string r;
    r.reserve(t.size());
    for (std::size_t i = kEscape.size(); i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size()) {
            if (t[i + 1] == '\\') {
                r += '\\';
                ++i;
                continue;
            }
            // Both digits must lie inside the text and be valid; otherwise the backslash is copied
            // as an ordinary character below.
            if (t[i + 1] == 'x' && i + 3 < t.size() && plat::HexDigitValue(t[i + 2]) >= 0 && plat::HexDigitValue(t[i + 3]) >= 0) {
                r += static_cast<char>(plat::HexDigitValue(t[i + 2]) * 16 + plat::HexDigitValue(t[i + 3]));
                i += 3;
                continue;
            }
        }
        r += t[i];
    }
    return r;
}

std::string StoreName(const std::string& name, bool ruleSection)
{
    return NeedsEscape(name, true, ruleSection) ? Escape(name) : name;
}

// Takes off one matching pair only; a lone quote character or two different ones stay.
std::string Unquote(std::string v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

// The reader trims a value and takes one pair of quotes off before it
// decodes, so the decision is made on what the reader will see.
std::string StoreValue(const std::string& value, bool ruleSection)
{
    const std::string t = Trim(value);
    // The second test catches a quoted text such as "\:x": the reader would drop the quotes, find
    // the mark and decode. Once escaped, the text starts with the mark instead of a quote, so its
    // quotes survive as well.
    if (NeedsEscape(t, false, ruleSection) || StartsWith(Unquote(t), kEscape))
        return Escape(t);
    // Blanks and line ends around the text would be trimmed anyway; a line
    // end must not reach the file.
    return NeedsEscape(value, false, ruleSection) ? t : value;
}

// One line of the file. raw is what gets saved; the other fields are derived from it by ParseLine,
// which must run again whenever raw changes.
struct Line {
    std::string raw;
    bool entry = false;
    std::size_t split = 0; // index in raw of the "=" that ends the name
    std::string key;       // the name, read back
    std::string fold;
};

// Fills in the derived fields. A blank line, a comment or a line without "=" is no entry but is
// still kept and saved. A line "=x" is an entry with an empty name.
void ParseLine(Line& line, bool ruleSection)
{
    line.entry = false;
    line.key.clear();
    line.fold.clear();
    const std::string& raw = line.raw;
    std::size_t b = 0;
    while (b < raw.size() && IsBlankByte(raw[b]))
        ++b;
    if (b == raw.size() || raw[b] == ';' || raw[b] == '[')
        return;
    // For "a=b=c" an ordinary section gives the name "a" and the value "b=c"; a rule section gives
    // the name "a=b" and the value "c".
    std::size_t eq = ruleSection ? raw.rfind('=') : raw.find('=');
    if (eq == std::string::npos || eq < b)
        return;
    line.entry = true;
    line.split = eq;
    // Trimmed again after decoding: a hand-made escape may end in a blank.
    line.key = Trim(Unescape(Trim(std::string_view(raw).substr(b, eq - b))));
    line.fold = FoldName(line.key);
}

// Valid for entry lines only, as split means nothing otherwise. The quotes come off before
// decoding, so quotes that were part of an escaped text are kept; blanks inside a plain quoted
// value are kept too.
std::string LineValue(const Line& line)
{
    const std::string stored = Unquote(Trim(std::string_view(line.raw).substr(line.split + 1)));
    return StartsWith(stored, kEscape) ? Trim(Unescape(stored)) : stored;
}

bool IsSectionLine(const std::string& raw, std::string& name)
{
    std::size_t b = 0;
    while (b < raw.size() && IsBlankByte(raw[b]))
        ++b;
    if (b == raw.size() || raw[b] != '[')
        return false;
    std::size_t close = raw.find(']', b + 1);
    // Without a "]" the name runs to the end of the line, so "[a" opens section "a"; text after
    // the "]" is ignored here but stays in the raw header. For "[ab]", b is 0 and close is 3,
    // which gives a length of 2.
    name = Trim(std::string_view(raw).substr(b + 1, close == std::string::npos ? std::string::npos : close - b - 1));
    return true;
}

// A header and the lines below it. first holds positions in lines, so removing lines, or inserting
// one ahead of an entry, makes it stale until Index runs.
struct Section {
    bool hasHeader = false;
    std::string headerRaw;
    std::string name;
    std::string fold;
    bool rule = false;
    std::vector<Line> lines;
    std::unordered_map<std::string, std::size_t> first; // fold -> index of its first entry line

    void Index()
    {
        first.clear();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].entry)
                first.emplace(lines[i].fold, i);
    }
    std::size_t Find(const std::string& fold) const
    {
        auto it = first.find(fold);
        return it == first.end() ? std::string::npos : it->second;
    }
};

// The whole file. Section 0 has no header and is left out of the index, so its lines are saved but
// cannot be reached by name. When a section name occurs twice, lookups see only the first.
struct Content {
    std::vector<Section> sections; // [0]: the lines before the first section
    std::unordered_map<std::string, std::size_t> first;

    void Index()
    {
        first.clear();
        for (std::size_t i = 1; i < sections.size(); ++i)
            first.emplace(sections[i].fold, i);
    }
    const Section* Find(const std::string& name) const
    {
        auto it = first.find(FoldName(name));
        return it == first.end() ? nullptr : &sections[it->second];
    }
    Section* Find(const std::string& name)
    {
        auto it = first.find(FoldName(name));
        return it == first.end() ? nullptr : &sections[it->second];
    }
};

Content Parse(const std::string& text)
{
    Content c;
    c.sections.emplace_back();
    // An editor may put a UTF-8 byte-order mark in front of the first
    // section line; read with it, that section would be lost (and written
    // again as a second one). It is not kept, so no save writes it. An
    // editor that adds its mark to a file that has one leaves several: all
    // go, or the next one would hide the section after the first save.
    static const std::string kUtf8Mark = "\xEF\xBB\xBF";
    std::size_t pos = 0;
    while (text.compare(pos, kUtf8Mark.size(), kUtf8Mark) == 0)
        pos += kUtf8Mark.size();
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::size_t stop = end;
        if (stop > pos && text[stop - 1] == '\r')
            --stop;
        Line line;
        line.raw = text.substr(pos, stop - pos);
        pos = nl == std::string::npos ? text.size() : nl + 1;
        std::string name;
        if (IsSectionLine(line.raw, name)) {
            Section s;
            s.hasHeader = true;
            s.headerRaw = std::move(line.raw);
            s.name = name;
            s.fold = FoldName(name);
            s.rule = IsRuleSection(name);
            c.sections.push_back(std::move(s));
            continue;
        }
        ParseLine(line, c.sections.back().rule);
        c.sections.back().lines.push_back(std::move(line));
    }
    for (Section& s : c.sections)
        s.Index();
    c.Index();
    return c;
}

// The new content replaces the old file whole or not at all, so a failed
// or interrupted save never leaves a half-written settings file. The
// temporary name is a fixed one beside it.
bool SaveFileBytes(const std::string& path, const std::string& bytes)
{
    return WriteFileAtomic(path, bytes, ReplaceTarget::Own, path + ".tmp");
}

} // namespace

bool IsRuleSection(const std::string& section) { return StartsText("RMail_", section); }

bool SameIniName(const std::string& a, const std::string& b) { return FoldName(a) == FoldName(b); }

std::string StoredRuleName(const std::string& rule) { return StoreName(Trim(rule), true); }

static std::string TextOf(const Content& c)
{
    std::string r;
    for (const Section& s : c.sections) {
        if (s.hasHeader) {
            r += s.headerRaw;
            r += "\r\n";
        }
        for (const Line& l : s.lines) {
            r += l.raw;
            r += "\r\n";
        }
    }
    return r;
}

struct IniFile::Impl {
    Content content;
    int batchDepth = 0;
    Content snapshot; // the content when the outermost batch began

    // Runs one change: inside a batch it stays in memory; outside, it is
    // saved at once and undone in memory when the save fails.
    template <class F>
    void Change(const std::string& path, F&& apply)
    {
        if (batchDepth > 0) {
            apply(content);
            return;
        }
        // A full copy, because apply may touch sections, lines and indexes alike. After a failed
        // save, memory matches the file again and the caller gets the exception.
        Content before = content;
        apply(content);
        if (!SaveFileBytes(path, TextOf(content))) {
            content = std::move(before);
            throw EIniFileWriteError(path);
        }
    }

    void Load(const std::string& path)
    {
        // A missing file, or anything but a regular one (a FIFO in its place
        // must not hold the program), reads as empty.
        std::string bytes;
        ReadWholeFile(path, bytes);
        content = Parse(bytes);
    }
};

// The spelling found on disk is fixed here, so later saves replace that same file instead of
// creating a second one that differs in letter case.
IniFile::IniFile(std::string path) : path_(ResolveCaseInsensitive(path)), impl_(std::make_unique<Impl>())
{
    impl_->Load(path_);
}

// Does not save: changes of a batch still open are lost.
IniFile::~IniFile() = default;

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const
{
    const Section* s = impl_->content.Find(section);
    if (!s)
        return def;
    std::size_t i = s->Find(FoldName(Trim(key)));
    // def stands in only for a missing entry; an entry with nothing after the "=" gives an empty
    // string.
    return i == std::string::npos ? def : LineValue(s->lines[i]);
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int def) const
{
    int v = 0;
    return TryStrToInt(ReadString(section, key, ""), v) ? v : def;
}

bool IniFile::ReadBool(const std::string& section, const std::string& key, bool def) const
{
    int v = 0;
    // A nonzero number counts as true, so "2" reads as true; text that is not a number gives def.
    return TryStrToInt(ReadString(section, key, ""), v) ? v != 0 : def;
}

bool IniFile::SectionExists(const std::string& section) const { return impl_->content.Find(section) != nullptr; }

bool IniFile::ValueExists(const std::string& section, const std::string& key) const
{
    const Section* s = impl_->content.Find(section);
    return s && s->Find(FoldName(Trim(key))) != std::string::npos;
}

std::vector<std::string> IniFile::ReadSections() const
{
    std::vector<std::string> r;
    const auto& secs = impl_->content.sections;
    // Lists a repeated section once, in the spelling of its first header. at() cannot throw, as
    // every section from 1 on has its fold in the index.
    for (std::size_t i = 1; i < secs.size(); ++i)
        if (impl_->content.first.at(secs[i].fold) == i)
            r.push_back(secs[i].name);
    return r;
}

std::vector<std::string> IniFile::ReadSection(const std::string& section) const
{
    std::vector<std::string> r;
    const Section* s = impl_->content.Find(section);
    if (!s)
        return r;
    for (std::size_t i = 0; i < s->lines.size(); ++i)
        if (s->lines[i].entry && s->Find(s->lines[i].fold) == i)
            r.push_back(s->lines[i].key);
    return r;
}

// Gives the names as a rule section would split them, whatever the section is called. In an
// ordinary section the line "a=b=" was indexed as "a", so each line is parsed again into a copy to
// give "a=b". The section's index does not fit that split, hence the separate set for duplicates.
std::vector<std::string> IniFile::ReadRules(const std::string& section) const
{
    std::vector<std::string> r;
    const Section* s = impl_->content.Find(section);
    if (!s)
        return r;
    std::unordered_set<std::string> seen;
    for (const Line& l : s->lines) {
        Line copy;
        const Line* line = &l;
        if (!s->rule) {
            copy.raw = l.raw;
            ParseLine(copy, true);
            line = &copy;
        }
        if (line->entry && seen.insert(line->fold).second)
            r.push_back(line->key);
    }
    return r;
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value)
{
    // A value the file already holds is not written again: every save is a
    // whole-file rewrite forced to disk.
    if (const Section* s = impl_->content.Find(section)) {
        std::size_t i = s->Find(FoldName(Trim(key)));
        if (i != std::string::npos) {
            const Line& l = s->lines[i];
            // Compares the exact stored bytes after the "=", not the value as read: "k= 1" differs
            // from "1" and is rewritten.
            if (l.raw.compare(l.split + 1, std::string::npos, StoreValue(value, s->rule)) == 0)
                return;
        }
    }
    impl_->Change(path_, [&](Content& c) {
        Section* s = c.Find(section);
        // A new section goes to the end of the file. The index entry is added by hand, which is
        // enough because no other section moves.
        if (!s) {
            Section n;
            n.hasHeader = true;
            n.headerRaw = "[" + section + "]";
            n.name = section;
            n.fold = FoldName(section);
            n.rule = IsRuleSection(section);
            c.sections.push_back(std::move(n));
            c.first.emplace(c.sections.back().fold, c.sections.size() - 1);
            s = &c.sections.back();
        }
        const std::string name = Trim(key);
        const std::string fold = FoldName(name);
        const std::string stored = StoreValue(value, s->rule);
        std::size_t i = s->Find(fold);
        if (i != std::string::npos) {
            Line& l = s->lines[i];
            // Keeps the name as the file spells it and replaces only what follows the "=". The
            // split stays put: in a rule section StoreValue has escaped every "=" in the value, so
            // the last one is still the separator.
            l.raw = l.raw.substr(0, l.split + 1) + stored;
            ParseLine(l, s->rule);
            return;
        }
        Line l;
        l.raw = StoreName(name, s->rule) + "=" + stored;
        ParseLine(l, s->rule);
        // After the section's last entry, so blank lines and comments that
        // close the section stay where they are.
        std::size_t at = s->lines.size();
        // With no entry in the section, at reaches 0 and the new line goes directly under the
        // header.
        while (at > 0 && !s->lines[at - 1].entry)
            --at;
        s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(l));
        // The other positions stay right without a new Index: the lines pushed down are not
        // entries, so they are not in the index.
        s->first.emplace(fold, at);
    });
}

void IniFile::WriteInteger(const std::string& section, const std::string& key, int value)
{
    WriteString(section, key, IntToStr(value));
}

void IniFile::WriteBool(const std::string& section, const std::string& key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void IniFile::WriteRule(const std::string& section, const std::string& rule)
{
    const Section* s = impl_->content.Find(section);
    if (s) {
        std::size_t i = s->Find(FoldName(Trim(rule)));
        // Already there with an empty value: the line stays as it is.
        if (i != std::string::npos && LineValue(s->lines[i]).empty()) {
            // Outside a batch the file is still written, although nothing changed; in a batch
            // EndBatch will do it.
            if (impl_->batchDepth == 0)
                UpdateFile();
            return;
        }
    }
    // A rule that exists with some value has it cleared; a missing one is added with nothing after
    // the "=".
    WriteString(section, rule, "");
}

// Removes every section of that name, including repeats that lookups do not see. Outside a batch
// the file is saved even when none matched.
void IniFile::EraseSection(const std::string& section)
{
    impl_->Change(path_, [&](Content& c) {
        const std::string fold = FoldName(section);
        std::vector<Section> kept;
        kept.reserve(c.sections.size());
        for (std::size_t i = 0; i < c.sections.size(); ++i)
            if (i == 0 || c.sections[i].fold != fold)
                kept.push_back(std::move(c.sections[i]));
        c.sections = std::move(kept);
        c.Index();
    });
}

// Removes all entries with that name, not just the first; otherwise a later duplicate would come
// to light as the current value. Only the first section of that name is searched.
void IniFile::DeleteKey(const std::string& section, const std::string& key)
{
    impl_->Change(path_, [&](Content& c) {
        Section* s = c.Find(section);
        if (!s)
            return;
        const std::string fold = FoldName(Trim(key));
        std::vector<Line> kept;
        kept.reserve(s->lines.size());
        for (Line& l : s->lines)
            if (!l.entry || l.fold != fold)
                kept.push_back(std::move(l));
        s->lines = std::move(kept);
        s->Index();
    });
}

// Batches may nest; only the outermost takes a snapshot, so a failure or AbandonBatch goes back to
// the state before the first BeginBatch.
void IniFile::BeginBatch()
{
    if (impl_->batchDepth++ == 0)
        impl_->snapshot = impl_->content;
}

// Only the call matching the outermost BeginBatch saves; a call with no batch open does nothing.
// If the save fails, the whole batch is undone in memory, and the batch is closed by the time the
// exception leaves.
void IniFile::EndBatch()
{
    if (impl_->batchDepth == 0)
        return;
    if (--impl_->batchDepth > 0)
        return;
    Content before = std::move(impl_->snapshot);
    impl_->snapshot = Content{};
    if (!SaveFileBytes(path_, Text())) {
        impl_->content = std::move(before);
        throw EIniFileWriteError(path_);
    }
}

// Ends all nested levels at once, so EndBatch calls still to come from outer levels do nothing.
void IniFile::AbandonBatch()
{
    if (impl_->batchDepth == 0)
        return;
    impl_->batchDepth = 0;
    impl_->content = std::move(impl_->snapshot);
    impl_->snapshot = Content{};
}

bool IniFile::InBatch() const { return impl_->batchDepth > 0; }

// Writes the present content even in the middle of a batch. Unlike a failed change, a failure here
// leaves memory as it is.
void IniFile::UpdateFile()
{
    if (!SaveFileBytes(path_, Text()))
        throw EIniFileWriteError(path_);
}

// Drops an open batch and any unsaved changes in favour of what the file holds now.
void IniFile::Reload()
{
    impl_->batchDepth = 0;
    impl_->snapshot = Content{};
    impl_->Load(path_);
}

std::string IniFile::Text() const { return TextOf(impl_->content); }

// Changes memory only; the new content reaches the file with the next save. In a batch the
// snapshot is untouched, so AbandonBatch can still take it back.
void IniFile::SetText(const std::string& text) { impl_->content = Parse(text); }

} // namespace plat
