#include "protocol/IdHeaderList.h"

#include <cstring>

#include "platform/ByteText.h"
#include "protocol/IdGlobal.h"

namespace {

bool IsContinuation(const std::string& line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

bool OnlyWhiteSpace(std::string_view s)
{
    for (char c : s)
        if (!plat::IsBlankByte(c))
            return false;
    return true;
}

// The text before the line's first separator, searched character by
// character so that a trail byte is never taken for one; empty without one.
std::string_view NameOf(const std::string& line, std::string_view sep)
{
    std::size_t p = TextPos(sep, line);
    return p == 0 ? std::string_view() : std::string_view(line).substr(0, p - 1);
}

std::string_view TrimmedView(std::string_view s)
{
    while (!s.empty() && plat::IsBlankByte(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && plat::IsBlankByte(s.back()))
        s.remove_suffix(1);
    return s;
}

// A field name's hash, equal for names that are equal ignoring ASCII case:
// every byte has 0x20 set, which folds the letters (and merges some other
// bytes, which the comparison after the probe tells apart). The first and
// the last eight bytes and the length are enough to tell field names apart.
std::uint32_t NameHash(std::string_view name)
{
    const std::size_t n = name.size();
    std::uint64_t head = 0, tail = 0;
    if (n > 0) {
        std::memcpy(&head, name.data(), n < 8 ? n : 8);
        std::memcpy(&tail, name.data() + (n > 8 ? n - 8 : 0), n < 8 ? n : 8);
    }
    const std::uint64_t fold = 0x2020202020202020ull;
    const std::uint64_t h = ((head | fold) * 0x9E3779B97F4A7C15ull) ^ ((tail | fold) * 0xC2B2AE3D27D4EB4Full) ^ n;
    return static_cast<std::uint32_t>(h >> 32);
}

} // namespace

void TIdHeaderList::Insert(int index, const std::string& line)
{
    if (index < 0)
        index = 0;
    if (index > Count())
        index = Count();
    FLines.insert(FLines.begin() + index, line);
}

void TIdHeaderList::Delete(int index)
{
    if (index >= 0 && index < Count())
        FLines.erase(FLines.begin() + index);
}

std::string TIdHeaderList::NameAt(int index) const
{
    if (index < 0 || index >= Count())
        return std::string();
    std::string_view name = NameOf(FLines[static_cast<std::size_t>(index)], plat::TrimRight(PairSeparator));
    return MatchCase ? std::string(name) : plat::UpperCase(name);
}

int TIdHeaderList::IndexOfField(std::string_view name) const
{
    const std::string sep = plat::TrimRight(PairSeparator);
    for (int i = 0; i < Count(); ++i) {
        const std::string& line = FLines[static_cast<std::size_t>(i)];
        // A name of that length ends where the separator stands; the
        // character-wise search is left for the lines where it does.
        if (!sep.empty() &&
            (line.size() < name.size() + sep.size() || line.compare(name.size(), sep.size(), sep) != 0))
            continue;
        if (plat::SameText(NameOf(line, sep), name))
            return i;
    }
    return -1;
}

std::string TIdHeaderList::ValueAt(int index) const
{
    if (index < 0 || index >= Count())
        return std::string();
    const std::string& line = FLines[static_cast<std::size_t>(index)];
    return ValueFrom(index, NameOf(line, plat::TrimRight(PairSeparator)).size() + 1);
}

std::string TIdHeaderList::ValueFrom(int index, std::size_t from) const
{
    const std::string& line = FLines[static_cast<std::size_t>(index)];
    std::string_view first = TrimmedView(from < line.size() ? std::string_view(line).substr(from) : std::string_view());
    // Each continuation line joins trimmed, after one blank; the joined
    // value is trimmed again at every step, so an empty piece leaves no
    // blank behind.
    std::string value(first);
    if (JoinContinuations) {
        for (int i = index + 1; i < Count() && IsContinuation(FLines[static_cast<std::size_t>(i)]); ++i) {
            std::string_view piece = TrimmedView(FLines[static_cast<std::size_t>(i)]);
            if (piece.empty())
                continue;
            if (!value.empty())
                value += ' ';
            value.append(piece);
        }
    }
    return value;
}

std::string TIdHeaderList::ValueOf(std::string_view name) const { return ValueAt(IndexOfField(name)); }

void TIdHeaderList::StoreValue(std::string_view name, const std::string& value)
{
    int i = IndexOfField(name);
    if (!value.empty()) {
        if (i < 0) {
            Add(std::string());
            i = Count() - 1;
        }
        std::string line = std::string(name) + PairSeparator + value;
        if (FoldOnStore) {
            DropContinuations(i);
            FoldInto(line, i);
        } else {
            FLines[static_cast<std::size_t>(i)] = line;
        }
    } else if (i >= 0) {
        if (FoldOnStore)
            DropContinuations(i);
        Delete(i);
    }
}

void TIdHeaderList::DropContinuations(int index)
{
    while (index + 1 < Count() && IsContinuation(FLines[static_cast<std::size_t>(index + 1)]))
        Delete(index + 1);
}

void TIdHeaderList::FoldInto(const std::string& line, int index)
{
    std::vector<std::string> pieces = FoldForStore(line);
    if (pieces.empty())
        pieces.push_back(plat::TrimRight(line));
    FLines[static_cast<std::size_t>(index)] = pieces.back();
    for (std::size_t k = pieces.size() - 1; k-- > 0;)
        Insert(index, pieces[k]);
}

std::vector<std::string> TIdHeaderList::FoldForStore(const std::string& line) const
{
    // A line shorter than the fold width with no line end or NUL in it
    // cannot break: it is its one piece.
    if (static_cast<long long>(line.size()) < FoldWidth && line.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos) {
        if (OnlyWhiteSpace(line))
            return {};
        return {plat::TrimRight(line)};
    }
    std::string text = WrapHeaderText(line, "\r\n ", "\t ,", FoldWidth);
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t crlf = text.find("\r\n", start);
        std::string piece = text.substr(start, crlf == std::string::npos ? std::string::npos : crlf - start);
        // An empty line would end the header block wherever it is written.
        if (!OnlyWhiteSpace(piece))
            pieces.push_back(plat::TrimRight(piece));
        if (crlf == std::string::npos)
            break;
        start = crlf + 2;
    }
    return pieces;
}

TIdHeaderIndex::TIdHeaderIndex(const TIdHeaderList& list) : list_(list)
{
    std::size_t size = 16;
    while (size < static_cast<std::size_t>(list.Count()) * 2)
        size *= 2;
    slots_.resize(size);
    const std::size_t mask = size - 1;
    for (int i = 0; i < list.Count(); ++i) {
        // A line without a colon is no field, whatever its name reads. A
        // colon is never the second byte of a double-byte character, so a
        // plain byte search finds the one a character-wise search does.
        const std::string& line = list[i];
        const void* colon = std::memchr(line.data(), ':', line.size());
        if (!colon)
            continue;
        const std::string_view name(line.data(), static_cast<const char*>(colon) - line.data());
        const std::uint32_t h = NameHash(name);
        for (std::size_t k = h & mask;; k = (k + 1) & mask) {
            Slot& slot = slots_[k];
            if (slot.index < 0) {
                slot.hash = h;
                slot.index = i;
                slot.nameLength = static_cast<std::uint32_t>(name.size());
                break;
            }
            // The first line of a name is the one found.
            if (slot.hash == h && slot.nameLength == name.size() &&
                plat::SameText(std::string_view(list[slot.index]).substr(0, slot.nameLength), name))
                break;
        }
    }
}

const TIdHeaderIndex::Slot* TIdHeaderIndex::Find(std::string_view name) const
{
    const std::uint32_t h = NameHash(name);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = h & mask;; k = (k + 1) & mask) {
        const Slot& slot = slots_[k];
        if (slot.index < 0)
            return nullptr;
        if (slot.hash == h && slot.nameLength == name.size() &&
            plat::SameText(std::string_view(list_[slot.index]).substr(0, slot.nameLength), name))
            return &slot;
    }
}

int TIdHeaderIndex::IndexOfField(std::string_view name) const
{
    const Slot* slot = Find(name);
    return slot ? slot->index : -1;
}

std::string TIdHeaderIndex::ValueOf(std::string_view name) const
{
    const Slot* slot = Find(name);
    return slot ? list_.ValueFrom(slot->index, slot->nameLength + 1) : std::string();
}

std::string WrapHeaderText(const std::string& line, const std::string& breakText, std::string_view breakChars,
                           int maxCol)
{
    // 1-based positions, as in a hand-written fold loop.
    const std::size_t len = line.size();
    auto at = [&](std::size_t pos) { return line[pos - 1]; };
    auto isBreakChar = [&](char c) { return breakChars.find(c) != std::string_view::npos; };
    const bool breakIsCrLf = breakText.size() >= 2 && breakText.compare(0, 2, "\r\n") == 0;

    std::size_t pos = 1, linePos = 1, breakPos = 0;
    long long col = 1;
    bool inQuotes = false, existingBreak = false;
    std::string result;
    while (pos <= len) {
        const char c = at(pos);
        if (plat::IsGbkPairAt(line, pos - 1)) {
            ++pos;
            ++col;
        } else if (!breakText.empty() && c == breakText[0]) {
            if (!inQuotes) {
                std::size_t skip = 0;
                if (plat::SameText(plat::Copy(line, static_cast<long long>(pos), static_cast<long long>(breakText.size())),
                                   breakText)) {
                    skip = breakText.size() - 1;
                } else if (breakIsCrLf && pos + 2 <= len && at(pos + 1) == '\n' &&
                           (at(pos + 2) == ' ' || at(pos + 2) == '\t')) {
                    // A fold already in the value, whichever white space it uses.
                    skip = 2;
                }
                existingBreak = skip > 0;
                if (existingBreak) {
                    pos += skip;
                    breakPos = pos;
                }
            }
        } else if (isBreakChar(c)) {
            if (!inQuotes)
                breakPos = pos;
        } else if (c == '"') {
            inQuotes = !inQuotes;
        }
        ++pos;
        ++col;
        if (!inQuotes && (existingBreak || (col > maxCol && breakPos > linePos))) {
            col = static_cast<long long>(pos) - static_cast<long long>(breakPos);
            result += line.substr(linePos - 1, breakPos - linePos + 1);
            if (c != '"') {
                while (pos <= len && (isBreakChar(at(pos)) || at(pos) == '\r' || at(pos) == '\n'))
                    ++pos;
            }
            if (!existingBreak && pos < len)
                result += breakText;
            ++breakPos;
            linePos = breakPos;
            existingBreak = false;
        }
    }
    if (linePos <= len)
        result += line.substr(linePos - 1);
    return result;
}
