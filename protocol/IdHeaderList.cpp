#include "protocol/IdHeaderList.h"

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
    std::string value = plat::CopyFrom(line, NameOf(line, plat::TrimRight(PairSeparator)).size() + 2);
    if (JoinContinuations) {
        for (int i = index + 1; i < Count() && IsContinuation(FLines[static_cast<std::size_t>(i)]); ++i)
            value = plat::Trim(value) + " " + plat::Trim(FLines[static_cast<std::size_t>(i)]);
    }
    return plat::Trim(value);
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
