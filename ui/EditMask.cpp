#include "ui/EditMask.h"

#include <algorithm>
#include <cstdint>

#include "engine/WinReg.h"

namespace ui {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsPosition(char c) { return c == '9' || c == '0'; }

} // namespace

// For "!90:00;1;_" the blank is "_", literals are kept, digits fill from the right, and there are
// two groups of two with ":" after the first.
EditMask::EditMask(const std::string& mask)
{
    std::string body = mask;
    // The last two fields are the literal flag and the blank character; a
    // mask without them keeps its literals and shows "_".
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        std::size_t semi = body.find(';', from);
        if (semi == std::string::npos) {
            fields.push_back(body.substr(from));
            break;
        }
        fields.push_back(body.substr(from, semi - from));
        from = semi + 1;
    }
    if (fields.size() >= 3) {
        blank_ = fields.back().empty() ? ' ' : fields.back()[0];
        fields.pop_back();
    }
    if (fields.size() >= 2) {
        keepLiterals_ = fields.back() != "0";
        fields.pop_back();
    }
    body = fields[0];
    // Semicolons inside the mask itself are put back: "9;9;0;_" leaves "9;9".
    for (std::size_t i = 1; i < fields.size(); ++i)
        body += ";" + fields[i];

    std::size_t i = 0;
    if (!body.empty() && body[0] == '!') {
        fromRight_ = true;
        i = 1;
    }
    bool inGroup = false;
    for (; i < body.size(); ++i) {
        char c = body[i];
        bool escaped = false;
        if (c == '\\' && i + 1 < body.size()) {
            c = body[++i];
            escaped = true;
        }
        if (!escaped && IsPosition(c)) {
            if (!inGroup)
                groups_.push_back(Group{});
            ++groups_.back().size;
            inGroup = true;
        } else {
            if (groups_.empty())
                leadingLiterals_ += c;
            else
                groups_.back().literalAfter += c;
            inGroup = false;
        }
    }
}

bool EditMask::IsTimeMask() const
{
    for (std::size_t i = 0; i + 1 < groups_.size(); ++i)
        if (groups_[i].literalAfter.find(':') != std::string::npos)
            return true;
    return false;
}

std::string EditMask::Display() const
{
    std::string out = leadingLiterals_;
    // Behind the digits of a left-filled group a digit blank would read as
    // part of the number ("5000" as 5000000), so those positions show empty.
    const char blank = !fromRight_ && IsDigit(blank_) ? ' ' : blank_;
    for (const Group& g : groups_) {
        std::string blanks(g.size - g.filled.size(), blank);
        out += fromRight_ ? blanks + g.filled : g.filled + blanks;
        out += g.literalAfter;
    }
    return out;
}

std::string EditMask::Text() const
{
    std::string out = keepLiterals_ ? leadingLiterals_ : std::string();
    for (const Group& g : groups_) {
        // Unlike in Display, gaps are spaces whatever the blank character is, and literals depend
        // on the mask's flag.
        std::string blanks(g.size - g.filled.size(), ' ');
        out += fromRight_ ? blanks + g.filled : g.filled + blanks;
        if (keepLiterals_)
            out += g.literalAfter;
    }
    return out;
}

void EditMask::Clear()
{
    for (Group& g : groups_)
        g.filled.clear();
}

void EditMask::SetText(const std::string& text)
{
    Clear();
    std::string rest = text;
    if (!leadingLiterals_.empty() && rest.compare(0, leadingLiterals_.size(), leadingLiterals_) == 0)
        rest.erase(0, leadingLiterals_.size());
    for (std::size_t gi = 0; gi < groups_.size(); ++gi) {
        Group& g = groups_[gi];
        std::string piece;
        // Cuts the text at the group's literal, so "8:30" gives "8" and "30" for two groups split
        // by ":". The last group, or one whose literal is not found, takes all that is left.
        std::size_t at = g.literalAfter.empty() || gi + 1 == groups_.size() ? std::string::npos
                                                                             : rest.find(g.literalAfter);
        if (at == std::string::npos) {
            piece = rest;
            rest.clear();
        } else {
            piece = rest.substr(0, at);
            rest.erase(0, at + g.literalAfter.size());
        }
        if (piece.size() > g.size)
            piece = fromRight_ ? piece.substr(piece.size() - g.size) : piece.substr(0, g.size);
        for (char c : piece)
            if (IsDigit(c))
                g.filled += c;
    }
}

std::size_t EditMask::GroupStart(std::size_t group) const
{
    std::size_t pos = leadingLiterals_.size();
    for (std::size_t i = 0; i < group && i < groups_.size(); ++i)
        pos += groups_[i].size + groups_[i].literalAfter.size();
    return pos;
}

std::size_t EditMask::FirstFilledColumn(std::size_t group) const
{
    const Group& g = groups_[group];
    return GroupStart(group) + (fromRight_ ? g.size - g.filled.size() : 0);
}

std::size_t EditMask::CaretOf(std::size_t group, std::size_t offset) const
{
    return FirstFilledColumn(group) + std::min(offset, groups_[group].filled.size());
}

// A caret just behind a group's last position still belongs to that group, and one within a longer
// literal to the group before it. With groups of two around ":", columns 0 to 2 are the first and
// 3 to 5 the second. There must be at least one group, so the callers return early without any.
void EditMask::Locate(std::size_t caret, std::size_t& group, std::size_t& offset) const
{
    group = 0;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        std::size_t start = GroupStart(i);
        if (caret < start && i > 0)
            break;
        group = i;
        if (caret <= start + groups_[i].size)
            break;
    }
    std::size_t first = FirstFilledColumn(group);
    const Group& g = groups_[group];
    offset = caret <= first ? 0 : std::min(caret - first, g.filled.size());
}

std::size_t EditMask::SnapCaret(std::size_t caret) const
{
    if (groups_.empty())
        return caret;
    std::size_t g = 0, off = 0;
    Locate(caret, g, off);
    return CaretOf(g, fromRight_ ? groups_[g].filled.size() : off);
}

std::size_t EditMask::ColumnIn(std::size_t group, std::size_t caret) const
{
    const std::size_t start = GroupStart(group);
    return caret <= start ? 0 : std::min(caret - start, groups_[group].size);
}

std::size_t EditMask::TypeRightFilled(std::size_t g, std::size_t column, char digit)
{
    Group& grp = groups_[g];
    const std::size_t start = GroupStart(g);
    if (column == 0) {
        // A group entered at its start is typed afresh, so that a shorter
        // number stays that number ("1" is 001) whatever the group held.
        grp.filled.assign(1, digit);
        return start + grp.size;
    }
    if (column < grp.size) {
        const std::size_t first = grp.size - grp.filled.size();
        if (column < first)
            grp.filled = std::string(1, digit) + std::string(first - column - 1, '0') + grp.filled;
        else
            grp.filled[column - first] = digit;
        return start + column + 1;
    }
    if (grp.filled.size() < grp.size) {
        grp.filled += digit;
        return start + grp.size;
    }
    // Behind a full group typing goes on at the start of the next one; the
    // last group keeps what it holds.
    if (g + 1 < groups_.size())
        return TypeRightFilled(g + 1, 0, digit);
    return start + grp.size;
}

std::size_t EditMask::TypeChar(std::size_t caret, char c)
{
    if (groups_.empty())
        return caret;
    std::size_t g = 0, off = 0;
    Locate(caret, g, off);
    if (IsDigit(c)) {
        if (fromRight_)
            return TypeRightFilled(g, ColumnIn(g, caret), c);
        Group* grp = &groups_[g];
        if (grp->filled.size() >= grp->size) {
            if (off < grp->size) {
                grp->filled[off] = c;
                return CaretOf(g, off + 1);
            }
            if (g + 1 >= groups_.size())
                return caret;
            // A full group passes the typing on to the next one.
            ++g;
            off = 0;
            grp = &groups_[g];
            if (grp->filled.size() >= grp->size)
                return CaretOf(g, 0);
        }
        grp->filled.insert(grp->filled.begin() + static_cast<std::ptrdiff_t>(off), c);
        return CaretOf(g, off + 1);
    }
    // The literal that ends the group, typed anywhere in it, goes to the
    // start of the next group.
    if (!groups_[g].literalAfter.empty() && c == groups_[g].literalAfter[0] && g + 1 < groups_.size())
        return GroupStart(g + 1);
    return caret;
}

std::size_t EditMask::Backspace(std::size_t caret)
{
    if (groups_.empty())
        return caret;
    std::size_t g = 0, off = 0;
    Locate(caret, g, off);
    if (fromRight_) {
        // In front of a right-filled group's digits there is nothing to
        // take; the caret moves over the blank.
        const std::size_t column = ColumnIn(g, caret);
        if (column > 0 && column < groups_[g].size && GroupStart(g) + column <= FirstFilledColumn(g))
            return caret - 1;
    }
    if (off == 0) {
        if (g == 0)
            return CaretOf(0, 0);
        --g;
        off = groups_[g].filled.size();
        if (off == 0)
            return CaretOf(g, 0);
    }
    groups_[g].filled.erase(off - 1, 1);
    return CaretOf(g, off - 1);
}

std::size_t EditMask::Delete(std::size_t caret)
{
    if (groups_.empty())
        return caret;
    std::size_t g = 0, off = 0;
    Locate(caret, g, off);
    if (fromRight_ && caret < FirstFilledColumn(g))
        return caret;
    if (off < groups_[g].filled.size())
        groups_[g].filled.erase(off, 1);
    return CaretOf(g, off);
}

} // namespace ui


namespace ui {

namespace {

// A decimal integer of the int range, as the text reads whole; 0 otherwise.
long long DecimalOrZero(const std::string& s)
{
    std::size_t i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        negative = s[i++] == '-';
    if (i >= s.size())
        return 0;
    long long v = 0;
    for (; i < s.size(); ++i) {
        if (!IsDigit(s[i]))
            return 0;
        v = v * 10 + (s[i] - '0');
        // Stopping here keeps long input from overflowing; 2147483648 is let through since it is
        // valid with a minus sign.
        if (v > 2147483648LL)
            return 0;
    }
    v = negative ? -v : v;
    if (v > 2147483647LL)
        return 0;
    return v;
}

} // namespace

bool ClampTimeText(const std::string& text, std::string& out)
{
    std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    std::string hourText = NormalizeNumberText(text.substr(0, colon));
    std::string minuteText = NormalizeNumberText(text.substr(colon + 1));
    auto hour = static_cast<std::uint16_t>(DecimalOrZero(hourText));
    // The cast wraps: a minute read as -1 becomes 65535 and is capped at 59 below.
    auto minute = static_cast<std::uint16_t>(DecimalOrZero(minuteText));
    bool changed = false;
    // The hour is capped only when its text has exactly two characters.
    if (hourText.size() == 2 && hour > 23) {
        hour = 23;
        changed = true;
    }
    if (minute > 59) {
        minute = 59;
        changed = true;
    }
    // out is written only when something was capped, which is also when the result is true.
    if (!changed)
        return false;
    out = ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2);
    return true;
}

} // namespace ui
