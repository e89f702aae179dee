// The line buffer that holds body and text-part lines: lines stay intact
// across its blocks, however they were added, and compare and convert like
// a list of strings.
#include "protocol/IdLineList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string LineOf(std::size_t i)
{
    // Lengths from 0 to some 300 bytes, so that lines end at every offset
    // of a block.
    return std::string(i * 37 % 301, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

TEST(LineList, LinesStayWholeAcrossBlocks)
{
    TIdLineList list;
    std::vector<std::string> expect;
    for (std::size_t i = 0; i < 20000; ++i) {
        expect.push_back(i % 1000 == 999 ? std::string() : LineOf(i));
        list.push_back(expect.back());
    }
    // One line longer than a block, in the middle.
    expect.insert(expect.begin() + 20000, std::string((1 << 20) + 5, 'L'));
    list.push_back(expect.back());
    list.push_back("after");
    expect.push_back("after");

    ASSERT_EQ(expect.size(), list.size());
    EXPECT_EQ(list, expect);
    for (std::size_t i = 0; i < expect.size(); i += 997)
        EXPECT_EQ(expect[i], list[i]) << i;
    EXPECT_EQ(std::vector<std::string>(list), expect);
    EXPECT_EQ("after", list.back());
    EXPECT_THROW(list.at(expect.size()), std::out_of_range);

    std::string joined;
    list.AppendText(joined);
    std::string want;
    for (const auto& l : expect)
        want += l + "\r\n";
    EXPECT_EQ(want, joined);

    TIdLineList copy(list);
    EXPECT_EQ(copy, list);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list, std::vector<std::string>{});
    list.push_back("again");
    EXPECT_EQ(list, std::vector<std::string>{"again"});
    EXPECT_EQ(copy.size(), expect.size());
}

TEST(LineList, LineBuiltPieceByPieceMovesWholeToTheNextBlock)
{
    TIdLineList list;
    std::vector<std::string> expect;
    std::string piece(1000, 'p');
    for (std::size_t i = 0; i < 3000; ++i) {
        // Lines of 1 to 7 pieces: an open line often outgrows its block.
        std::string line;
        list.OpenLine();
        for (std::size_t k = 0; k <= i % 7; ++k) {
            piece[0] = static_cast<char>('0' + k);
            list.ExtendLine(piece.data(), piece.size() - i % 13);
            line.append(piece, 0, piece.size() - i % 13);
        }
        list.CloseLine();
        expect.push_back(line);
        if (i % 5 == 0) {
            list.push_back("");
            expect.push_back("");
        }
    }
    EXPECT_EQ(list, expect);
    std::size_t i = 0;
    for (TIdLine l : list)
        ASSERT_EQ(expect[i++], l) << i;
}

TEST(LineList, ReadsLikeAListOfStrings)
{
    TIdLineList list = {"one", std::string("two"), ""};
    EXPECT_EQ(list, (std::vector<std::string>{"one", "two", ""}));
    EXPECT_FALSE(list == (std::vector<std::string>{"one", "two"}));
    std::vector<std::string> copied;
    for (const std::string& l : list)
        copied.push_back(l);
    EXPECT_EQ(copied, (std::vector<std::string>{"one", "two", ""}));
    std::string s = list[1];
    EXPECT_EQ("two", s);
    list = std::vector<std::string>{"x"};
    EXPECT_EQ(1u, list.size());
}

} // namespace
