// Address extraction from relay lines and the range-table lookup.
#include <gtest/gtest.h>

#include "engine/IpRange.h"
#include "tests/engine/EngineDataScratch.h"

namespace {

const std::string kTable = std::string(QR_TEST_DATA) + "/engine/ip_three_ranges.dat";

TEST(NormalizeIPv4Test, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"  10.0.0.1 ", "010.000.000.001"},
        {"1..2.3", "001.000.002.003"},
        {"...", "000.000.000.000"},
        {"7.0010.1234.255", "007.010.1234.255"},   // leading zeros not kept beyond three digits
        {"1 . 2 .3. 4", "001.002.003.004"},        // parts are trimmed
        {"1.2", "001.000.000.002"},                // no "." left: the parts between are empty
        {"", "000.000.000.000"},
        {"1.2.3.2147483647", "001.002.003.2147483647"},
        {"1.2.3.2147483648", ""},                  // too large for an integer: no address
        {"1.2.3.99999999999999999999", ""},
        {"1.a.3.4", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeIPv4(c.in), c.out) << c.in;
}

TEST(ExtractIPv4ListTest, Cases)
{
    struct Case {
        const char* line;
        const char* list;
    } cases[] = {
        {"from mail.example.com ([192.168.0.10]) by mx (8.9.3/8.9.3) with ESMTP id x; via/61.1.2.3",
         "192.168.000.010|061.001.002.003"},
        {"host 1.2.3.4.5 and 5.6.7.8", "005.006.007.008"},   // four dots: no address
        {"by localhost", ""},
        {"", ""},
        {"\xc4\xe3" "1.2.3.4\xba\xc3", "001.002.003.004"},   // bytes of Chinese characters are separators
        {"a 4294967296.1.1.1 b 10.0.0.1", "010.000.000.001"},  // too large: skipped, never raised
        {"99999999999999999999999.1.2.3", ""},
        {". . .", ""},
        {"1...", "001.000.000.000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractIPv4List(c.line), c.list) << c.line;
}

TEST(IpRangeRecordTest, FieldsAtTheirOffsetsAndCut)
{
    IpRangeRecord r{"010.000.000.000", "019.255.255.255", std::string(40, 'a'), std::string(70, 'p')};
    std::string bytes = EncodeIpRangeRecord(r);
    ASSERT_EQ(bytes.size(), 124u);
    EXPECT_EQ(bytes[0], 15);
    EXPECT_EQ(bytes.substr(1, 15), "010.000.000.000");
    EXPECT_EQ(bytes[16], 15);
    EXPECT_EQ(bytes[32], 30);
    EXPECT_EQ(bytes[63], 60);
    IpRangeRecord back = DecodeIpRangeRecord(bytes.data());
    EXPECT_EQ(back.Area, std::string(30, 'a'));
    EXPECT_EQ(back.Place, std::string(60, 'p'));

    bytes[32] = static_cast<char>(200);   // a length byte no writer makes
    EXPECT_EQ(DecodeIpRangeRecord(bytes.data()).Area, std::string(30, 'a'));

    EXPECT_EQ(EncodeIpRangeRecord(IpRangeRecord{}), std::string(124, '\0'));
}

TEST(LookupIpLocationTest, ThreeRecordTable)
{
    struct Case {
        const char* list;
        const char* location;
    } cases[] = {
        {"010.000.000.000", "(AreaTwo@PlaceTwo)"},            // stops on the second record at once
        {"015.000.000.000", "(AreaTwo@PlaceTwo)..."},         // ends on the third, steps back
        {"005.000.000.000", "(AreaOne@PlaceOne)"},            // ends on the first, which covers it
        {"050.000.000.000", "..."},
        {"000.000.000.001", "..."},                           // below the first record: no step back
        {"", "..."},                                          // no address
        {"015.000.000.000|050.000.000.000", "(AreaTwo@PlaceTwo)..."},   // two: the first
        {"050.000.000.000|005.000.000.000|015.000.000.000", "(AreaOne@PlaceOne)"},   // three: the second
        {"020.000.000.000|050.000.000.000|005.000.000.000|015.000.000.000", "(AreaOne@PlaceOne)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LookupIpLocation(c.list, kTable), c.location) << c.list;
}

TEST(LookupIpLocationTest, EmptyMissingAndOneRecordTables)
{
    EngineDataScratch dir;
    EXPECT_EQ(LookupIpLocation("010.000.000.001", dir.Path("missing.dat")), "");

    EngineDataScratch::Write(dir.Path("empty.dat"), std::string(100, '\x01'));   // less than one record
    EXPECT_EQ(LookupIpLocation("", dir.Path("empty.dat")), "(@)");
    EXPECT_EQ(LookupIpLocation("010.000.000.001", dir.Path("empty.dat")), "...");

    EngineDataScratch::Write(dir.Path("one.dat"),
                             EncodeIpRangeRecord({"100.000.000.000", "100.255.255.255", "A", "P"}));
    EXPECT_EQ(LookupIpLocation("099.000.000.000", dir.Path("one.dat")), "...");
    EXPECT_EQ(LookupIpLocation("100.001.002.003", dir.Path("one.dat")), "(A@P)");

    // Found in any letter case; an extracted relay address resolves.
    EXPECT_EQ(LookupIpLocation(ExtractIPv4List("from x ([10.1.2.3])"), kTable.substr(0, kTable.size() - 3) + "DAT"),
              "(AreaTwo@PlaceTwo)...");
}

} // namespace
