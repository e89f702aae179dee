#pragma once
// The edit-mask language of the flat masked boxes, without any widget: what
// a box shows, what its text reads as, what putting a text into it leaves,
// and what typing does. Qt's own input masks fill from the left only and
// read unfilled positions differently, so the boxes keep their own model.
//
// A mask is "body;keep;blank": in the body "9" and "0" are digit positions,
// every other character is a literal, and a leading "!" makes every group of
// positions between literals fill from the right (its unfilled positions
// stand in front). keep "1" keeps the literals in the text, "0" drops them;
// blank is the character an unfilled position is shown as (behind the digits
// of a left-filled group a digit blank shows as " "). An unfilled position
// always reads as a blank " ".
//
// Typing in a right-filled group: at its start the group is typed afresh,
// inside it a digit replaces the one at the caret, at its end digits shift in
// from the right until it is full and then go on into the next group; the
// literal after a group, typed anywhere in it, goes to the next group's start.
//
// Works on bytes; a position holds one ASCII digit. Not thread-safe; the
// boxes use it from the main thread only.
#include <cstddef>
#include <string>
#include <vector>

namespace ui {

class EditMask {
public:
    // An empty mask is no mask: Empty() is true and the model is not used.
    explicit EditMask(const std::string& mask = "");

    bool Empty() const { return groups_.empty(); }
    bool FillsFromRight() const { return fromRight_; }
    char BlankChar() const { return blank_; }
    // A mask of a clock time: a ":" between two digit groups.
    bool IsTimeMask() const;

    // The characters as the box shows them: unfilled positions as the blank
    // character, literals in place.
    std::string Display() const;
    // The text as the box reads: unfilled positions as " ", literals only
    // when the mask keeps them.
    std::string Text() const;
    // Puts a text in: the text's pieces between the mask's literals go into
    // the groups in turn (a text without them goes into the first group).
    // A right-filled group keeps the last positions of a longer piece, a
    // left-filled one the first; what is not a digit among them is dropped.
    void SetText(const std::string& text);

    // Editing at a caret given as a position in Display() (0 .. its size).
    // Each returns the caret after the edit.
    std::size_t TypeChar(std::size_t caret, char c);
    std::size_t Backspace(std::size_t caret);
    std::size_t Delete(std::size_t caret);
    // Unfills every position.
    void Clear();

    // Where the caret goes when it is put at a position: the end of the
    // group's filled characters for a right-filled group.
    std::size_t SnapCaret(std::size_t caret) const;

private:
    struct Group {
        std::size_t size = 0;        // positions
        std::string filled;          // the filled digits, in order, at most size
        std::string literalAfter;    // literals that follow the group
    };
    // The group a display position lies in, and the offset into its filled
    // characters; positions on a literal count for the group before it.
    void Locate(std::size_t caret, std::size_t& group, std::size_t& offset) const;
    std::size_t GroupStart(std::size_t group) const;
    std::size_t CaretOf(std::size_t group, std::size_t offset) const;
    std::size_t FirstFilledColumn(std::size_t group) const;
    // The caret's column inside a group, 0 .. its size.
    std::size_t ColumnIn(std::size_t group, std::size_t caret) const;
    std::size_t TypeRightFilled(std::size_t group, std::size_t column, char digit);

    std::string leadingLiterals_;
    std::vector<Group> groups_;
    bool fromRight_ = false;
    bool keepLiterals_ = true;
    char blank_ = '_';
};

} // namespace ui

namespace ui {

// The time clamp every flat box applies after a key: a text "h:m" whose hour
// (exactly two bytes) is above 23 or whose minute is above 59 becomes the
// clamped "HH:MM"; true and the new text in out when it changed. A text
// without ":" and texts that are no numbers stay.
bool ClampTimeText(const std::string& text, std::string& out);

} // namespace ui
