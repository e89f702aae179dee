// The edit-mask model alone: what the boxes of the wizard show and read for
// the texts put into them, what typing does, and the time clamp.
#include <gtest/gtest.h>

#include "ui/EditMask.h"

namespace {

struct PutCase {
    const char* mask;
    const char* put;
    const char* display;
    const char* text;
};

TEST(EditMask, TextsPutInShowAndReadByTheMask)
{
    const PutCase cases[] = {
        // Right-filled boxes keep the last digits of a longer text.
        {"!99;1;0", "005", "05", "05"},
        {"!99;1;0", "5", "05", " 5"},
        {"!99;1;0", "", "00", "  "},
        {"!999;1;0", "250", "250", "250"},
        {"!999;1;0", "10000", "000", "000"},
        {"!999;1;0", "12", "012", " 12"},
        // Address boxes fill each part from the right.
        {"!999.999.999.999;1;0", "061.139.001.001", "061.139.001.001", "061.139.001.001"},
        {"!999.999.999.999;1;0", "61.139.1.1", "061.139.001.001", " 61.139.  1.  1"},
        {"!999.999.999.999;1;0", "", "000.000.000.000", "   .   .   .   "},
        {"!999.999.999.999;1;0", "1.2", "001.002.000.000", "  1.  2.   .   "},
        // The length box fills from the left and keeps the first seven; its
        // unfilled positions show blank, as a "0" there would read as a digit.
        {"9999999;1;0", "5000", "5000   ", "5000   "},
        {"9999999;1;0", "123456789", "1234567", "1234567"},
        {"9999999;1;0", "0", "0      ", "0      "},
        // Literals dropped from the text with keep 0; "_" without a blank field.
        {"!999.999;0;0", "1.2", "001.002", "  1  2"},
        {"99-99", "12-3", "12-3_", "12-3 "},
    };
    for (const auto& c : cases) {
        ui::EditMask m(c.mask);
        m.SetText(c.put);
        EXPECT_EQ(m.Display(), c.display) << c.mask << " <- " << c.put;
        EXPECT_EQ(m.Text(), c.text) << c.mask << " <- " << c.put;
    }
}

TEST(EditMask, NoMaskAndTheMaskFields)
{
    EXPECT_TRUE(ui::EditMask("").Empty());
    EXPECT_TRUE(ui::EditMask("abc").Empty());
    ui::EditMask m("!99;1;0");
    EXPECT_FALSE(m.Empty());
    EXPECT_TRUE(m.FillsFromRight());
    EXPECT_EQ(m.BlankChar(), '0');
    EXPECT_FALSE(ui::EditMask("9999999;1;0").FillsFromRight());
}

// Typing a string of keys from the caret at the first group's input point.
std::string Type(ui::EditMask& m, const std::string& keys)
{
    std::size_t caret = m.SnapCaret(0);
    for (char k : keys) {
        if (k == '<')
            caret = m.Backspace(caret);
        else
            caret = m.TypeChar(caret, k);
    }
    return m.Text();
}

TEST(EditMask, TypingFillsGroupsAsTheyRead)
{
    struct Case {
        const char* mask;
        const char* keys;
        const char* text;
    } cases[] = {
        {"!999.999.999.999;1;0", "61.139.1.1", " 61.139.  1.  1"},
        // A full part passes on to the next one.
        {"!999.999.999.999;1;0", "061139001001", "061.139.001.001"},
        {"!999.999.999.999;1;0", "1.2<3", "  1.  3.   .   "},
        // Backspace at the start of a part takes the digit before the dot.
        {"!999.999.999.999;1;0", "12.<", "  1.   .   .   "},
        {"!99;1;0", "7", " 7"},
        // A full last group keeps what was typed into it.
        {"!99;1;0", "123", "12"},
        {"!999.999.999.999;1;0", "1.2.3.4567", "  1.  2.  3.456"},
        // A "." in the last group has nowhere to go.
        {"!999.999.999.999;1;0", "1.2.3.4.5", "  1.  2.  3. 45"},
        {"!99;1;0", "x7", " 7"},
        {"9999999;1;0", "5000", "5000   "},
        {"9999999;1;0", "12345678", "1234567"},
    };
    for (const auto& c : cases) {
        ui::EditMask m(c.mask);
        EXPECT_EQ(Type(m, c.keys), c.text) << c.mask << " typing " << c.keys;
    }
}

TEST(EditMask, TypingOverAPutTextAndTheCaretSnapsToTheDigits)
{
    ui::EditMask m("!99;1;0");
    m.SetText("5");
    // The caret snaps behind the filled digit of a right-filled group.
    EXPECT_EQ(m.SnapCaret(0), 2u);
    std::size_t caret = m.TypeChar(m.SnapCaret(0), '3');
    EXPECT_EQ(m.Text(), "53");
    EXPECT_EQ(caret, 2u);
    caret = m.Backspace(caret);
    caret = m.Backspace(caret);
    EXPECT_EQ(m.Text(), "  ");
    EXPECT_EQ(m.Backspace(caret), m.SnapCaret(0));

    ui::EditMask len("9999999;1;0");
    len.SetText("123");
    EXPECT_EQ(len.Delete(0), 0u);
    EXPECT_EQ(len.Text(), "23     ");
}

// Typing from a caret put anywhere into a box holding a text.
TEST(EditMask, AddressTypingOverwritesAtTheCaretAndDotGoesToTheNextGroup)
{
    struct Case {
        const char* put;
        std::size_t caret;
        const char* keys;
        const char* text;
    } cases[] = {
        // A group entered at its start is typed afresh: a shorter number
        // stays that number.
        {"", 0, "61.139.1.1", " 61.139.  1.  1"},
        {"", 0, "61.141.255.255", " 61.141.255.255"},
        {"061.139.001.001", 0, "10.0.0.1", " 10.  0.  0.  1"},
        {"061.139.001.001", 0, "2", "  2.139.001.001"},
        // Inside a group a digit replaces the one at the caret.
        {"061.139.001.001", 5, "4", "061.149.001.001"},
        {"061.139.001.001", 5, "45", "061.145.001.001"},
        {"061.139.001.001", 5, "456", "061.145.  6.001"},
        {"1.0.0.0", 1, "5", " 51.  0.  0.  0"},
        // "." from anywhere in a group: the start of the next one.
        {"", 1, ".5", "   .  5.   .   "},
        {"", 2, "..7", "   .   .  7.   "},
        {"061.139.001.001", 6, ".9", "061.139.  9.001"},
        // At the end of a full group typing goes on into the next group; at
        // the end of the last one it stops.
        {"061.139.001.001", 3, "7", "061.  7.001.001"},
        {"061.139.001.001", 15, "9.9", "061.139.001.001"},
        {"061.139.001.001", 12, "999", "061.139.001.999"},
    };
    for (const auto& c : cases) {
        ui::EditMask m("!999.999.999.999;1;0");
        m.SetText(c.put);
        std::size_t caret = c.caret;
        for (const char* k = c.keys; *k; ++k)
            caret = m.TypeChar(caret, *k);
        EXPECT_EQ(m.Text(), c.text) << c.put << " at " << c.caret << " typing " << c.keys;
    }
}

TEST(EditMask, OnlyAMaskWithAColonBetweenDigitsIsATimeMask)
{
    EXPECT_TRUE(ui::EditMask("!90:00;1;_").IsTimeMask());
    EXPECT_TRUE(ui::EditMask("99:99").IsTimeMask());
    EXPECT_FALSE(ui::EditMask("").IsTimeMask());
    EXPECT_FALSE(ui::EditMask("!999.999.999.999;1;0").IsTimeMask());
    EXPECT_FALSE(ui::EditMask("9999999;1;0").IsTimeMask());
    EXPECT_FALSE(ui::EditMask("99:").IsTimeMask());
}

TEST(ClampTimeText, ClampsHourAndMinuteOnlyWhenOutOfRange)
{
    struct Case {
        const char* in;
        bool changed;
        const char* out;
    } cases[] = {
        {"7:75", true, "07:59"},
        {"25:10", true, "23:10"},
        {"12:30", false, ""},
        {"123:00", false, ""},   // a three-byte hour is not clamped
        {"ab:cd", false, ""},
        {"Re: 75", true, "00:59"},
        {"no colon 99", false, ""},
        {"23:59", false, ""},
        {"99:99", true, "23:59"},
        {"1:65536", false, ""},   // kept modulo 65536: 0
        {"1:65600", true, "01:59"},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(ui::ClampTimeText(c.in, out), c.changed) << c.in;
        if (c.changed) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

} // namespace
