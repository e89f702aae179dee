#pragma once
// Editing the rule lists the way the configuration wizard's pages do: the
// lists' sort order, adding a rule in place of an equal one, and taking
// length rules apart. Pure functions on GBK byte text; reentrant.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The system's text order, in which the wizard's lists stay sorted: symbols
// before digits before letters before double-byte characters; ASCII letters
// compared without case first, then a lowercase letter before its capital;
// double-byte characters by their GBK bytes, which for the common Chinese
// characters is their pinyin order. Negative, zero or positive.
int SystemTextCompare(std::string_view a, std::string_view b);

// The operators of a length rule, in the order of the wizard's operator box.
inline constexpr const char* kLengthOperators[] = {"==", ">=", "<="};
inline constexpr int kLengthOperatorCount = 3;

// The operator box's choice for a rule taken out: "==" when the rule holds it
// anywhere, else ">=", else "<="; current when it holds none of them.
int LengthRuleOperator(const std::string& rule, int current);
// The count part of a length rule: the rule without its first two bytes.
std::string LengthRuleCount(const std::string& rule);
// The rule made of the operator at index op and the digits.
std::string LengthRule(int op, const std::string& digits);

// What adding a row to a sorted list did: the index of the equal row that was
// removed (npos when none) and the index of the new row after that removal.
struct TSortedAdd {
    std::size_t removed = std::string::npos;
    std::size_t inserted = 0;
};
// Removes the first row whose trimmed text equals text (letter case counts),
// then inserts text where the system's text order puts it, after rows that
// sort equal.
TSortedAdd AddSortedRow(std::vector<std::string>& rows, const std::string& text);
// The index at which text goes into rows sorted in the system's text order.
std::size_t SortedInsertIndex(const std::vector<std::string>& rows, std::string_view text);
// The rows after adding each text in turn with AddSortedRow, for rows that
// are sorted and trimmed, as the wizard's lists always are: a text already
// listed changes nothing and a new one goes where the order puts it. One
// sort and one merge instead of a search and a move per text, so that a
// filter file of many thousands of rules imports at once.
std::vector<std::string> MergeSortedRows(const std::vector<std::string>& rows, const std::vector<std::string>& texts);
