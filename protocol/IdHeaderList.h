#pragma once
// The raw header lines of a message or a part: one entry per physical line,
// a field's first line ("Name: value") or a continuation line that begins
// with a blank or a TAB. Lookups by name ignore letter case; values read
// with their continuation lines joined; stored values are folded at 78.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TIdHeaderList {
public:
    TIdHeaderList() = default;

    // Settings, fixed by the constructor.
    std::string PairSeparator = ": ";
    bool MatchCase = false;          // false: NameAt upper-cases the name
    bool JoinContinuations = true;   // ValueAt appends continuation lines
    bool FoldOnStore = true;         // StoreValue folds what it stores
    int FoldWidth = 78;

    // The string list underneath: lines in the order added, duplicates kept.
    int Count() const { return static_cast<int>(FLines.size()); }
    const std::string& operator[](int index) const { return FLines[static_cast<std::size_t>(index)]; }
    std::string& operator[](int index) { return FLines[static_cast<std::size_t>(index)]; }
    const std::vector<std::string>& Lines() const { return FLines; }
    void SetLines(const std::vector<std::string>& lines) { FLines = lines; }
    void Add(const std::string& line) { FLines.push_back(line); }
    void Insert(int index, const std::string& line);
    void Delete(int index);
    void Clear() { FLines.clear(); }
    std::vector<std::string>::const_iterator begin() const { return FLines.begin(); }
    std::vector<std::string>::const_iterator end() const { return FLines.end(); }

    // The text before the line's first colon, upper-cased unless MatchCase;
    // empty for a line without a colon.
    std::string NameAt(int index) const;
    // Index of the first line whose name equals name ignoring case, -1 if none.
    int IndexOfField(std::string_view name) const;
    // The value of the field that starts at the line, continuation lines
    // joined by single blanks; empty outside the list.
    std::string ValueAt(int index) const;
    // The value of the first field of that name, or the empty text.
    std::string ValueOf(std::string_view name) const;
    // Replaces the first field of that name (folded), appends it when it is
    // not there, or removes it with its continuation lines for an empty value.
    void StoreValue(std::string_view name, const std::string& value);

    void DropContinuations(int index);
    void FoldInto(const std::string& line, int index);
    // The line folded at FoldWidth into physical lines; a piece that would be
    // nothing but white space is left out, so no empty line ever arises.
    std::vector<std::string> FoldForStore(const std::string& line) const;

private:
    friend class TIdHeaderIndex;
    // ValueAt for a line whose value starts at the given byte.
    std::string ValueFrom(int index, std::size_t valueStart) const;

    std::vector<std::string> FLines;
};

// The lines of a header list indexed by field name, built once, for reading
// many fields of a list that does not change meanwhile (filling a message's
// properties): each lookup then costs one hash probe instead of a pass over
// every line. Finds exactly what the list's own IndexOfField finds.
class TIdHeaderIndex {
public:
    explicit TIdHeaderIndex(const TIdHeaderList& list);
    int IndexOfField(std::string_view name) const;
    std::string ValueOf(std::string_view name) const;

private:
    struct Slot {
        std::uint32_t hash = 0;
        int index = -1;            // -1: free
        std::uint32_t nameLength = 0;
    };
    const Slot* Find(std::string_view name) const;
    const TIdHeaderList& list_;
    std::vector<Slot> slots_;   // open addressing, a power of two long
};

// Wraps a line at the break characters outside double quotes once the column
// passes maxCol, putting breakText at each break. A CR LF followed by a blank
// or a TAB already in the line is a break of its own; a double-byte character
// is never split.
std::string WrapHeaderText(const std::string& line, const std::string& breakText, std::string_view breakChars,
                           int maxCol);
