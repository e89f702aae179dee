/*
 * Orders rule rows and takes length rules apart and puts them together again. SystemTextCompare is
 * the one order behind both ways of adding: AddSortedRow places a single row by a linear scan,
 * while MergeSortedRows sorts the new texts and merges them in. No state is kept between calls,
 * and the rows passed in must already be in this order.
 */
#include "engine/RuleEdit.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>

#include "platform/ByteText.h"

namespace {

// Primary weight of a byte: its class first, then the byte with ASCII
// letters folded.
int Weight(unsigned char c)
{
    // The classes lie 0x100 apart and no byte adds more than 0xFF, so they cannot overlap: '9'
    // gives 0x239, 'a' and 'A' both 0x341, byte 0x80 gives 0x480.
    if (c >= 0x80)
        return 0x400 + c;
    if (c >= '0' && c <= '9')
        return 0x200 + c;
    if (c >= 'a' && c <= 'z')
        return 0x300 + (c - 'a' + 'A');
    if (c >= 'A' && c <= 'Z')
        return 0x300 + c;
    return 0x100 + c;
}

} // namespace

int SystemTextCompare(std::string_view a, std::string_view b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        int wa = Weight(static_cast<unsigned char>(a[i]));
        int wb = Weight(static_cast<unsigned char>(b[i]));
        if (wa != wb)
            return wa < wb ? -1 : 1;
    }
    // Length decides before case does: "AB" sorts before "abc".
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    // Equal without case: a lowercase letter comes before its capital.
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        bool lowerA = a[i] >= 'a' && a[i] <= 'z';
        bool lowerB = b[i] >= 'a' && b[i] <= 'z';
        if (lowerA != lowerB)
            return lowerA ? -1 : 1;
        return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
    }
    return 0;
}

int LengthRuleOperator(const std::string& rule, int current)
{
    for (int i = 0; i < kLengthOperatorCount; ++i)
        if (rule.find(kLengthOperators[i]) != std::string::npos)
            return i;
    return current;
}

// The cut goes by position, whatever the two bytes are: ">=100" gives "100".
std::string LengthRuleCount(const std::string& rule) { return rule.size() > 2 ? rule.substr(2) : std::string(); }

std::string LengthRule(int op, const std::string& digits)
{
    if (op < 0 || op >= kLengthOperatorCount)
        return digits;
    return std::string(kLengthOperators[op]) + digits;
}

std::size_t SortedInsertIndex(const std::vector<std::string>& rows, std::string_view text)
{
    std::size_t i = 0;
    // Passing equal rows as well puts the new text behind them.
    while (i < rows.size() && SystemTextCompare(rows[i], text) <= 0)
        ++i;
    return i;
}

TSortedAdd AddSortedRow(std::vector<std::string>& rows, const std::string& text)
{
    TSortedAdd r;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (plat::Trim(rows[i]) == text) {
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
            r.removed = i;
            break;
        }
    }
    // Searched after the removal, so the index fits the shortened list: "b" added to a, b, c gives
    // removed 1 and inserted 1.
    r.inserted = SortedInsertIndex(rows, text);
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(r.inserted), text);
    return r;
}

std::vector<std::string> MergeSortedRows(const std::vector<std::string>& rows, const std::vector<std::string>& texts)
{
    // Rows that sort equal are the same bytes, so replacing a listed row by
    // its equal text leaves the list as it was.
    std::unordered_set<std::string_view> listed(rows.begin(), rows.end());
    std::vector<std::string> added;
    // The set's views point into rows and texts, never into added, whose strings move as it grows.
    // A text repeated within texts is also dropped here.
    for (const std::string& t : texts)
        if (listed.insert(t).second)
            added.push_back(t);
    auto before = [](const std::string& a, const std::string& b) { return SystemTextCompare(a, b) < 0; };
    std::sort(added.begin(), added.end(), before);
    std::vector<std::string> out;
    out.reserve(rows.size() + added.size());
    std::merge(rows.begin(), rows.end(), added.begin(), added.end(), std::back_inserter(out), before);
    return out;
}
