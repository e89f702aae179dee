// Mailboxes and address lists: reading them the forgiving way, and writing
// them back for sending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ByteText.h"
#include "platform/CodePage.h"
#include "protocol/IdEMailAddress.h"

namespace {

// Mailbox text goes through SetText into a name and an address, and Text composes the two again,
// with quotes and brackets where they are needed. TIdEMailAddressList splits a longer text into
// such items, and EncodeMailbox and EncodeMailboxList write them in the form used for sending. The
// tables pair an input with its expected parts. Many inputs hold GBK or Latin-1 bytes, because a
// scan that judges single bytes would find delimiters inside characters.
const std::string Q = "\"";

// readBack is what Text returns after the parse and often differs from text: comments and needless
// brackets are gone, and quotes appear where the name or the local part calls for them.
struct MailboxCase {
    std::string text;
    std::string name;
    std::string address;
    std::string readBack;
};

TEST(Mailbox, ParsesAndComposes)
{
    // A dot in a name calls for quotes, a blank does not: "Joe Q. Public" is quoted, "John Doe" is
    // not. A blank in the local part is quoted too, and the address then stands in brackets. An
    // address without "@" is kept by the parse but left out by Text, so MAILER-DAEMON reads back
    // as "<>".
    const MailboxCase cases[] = {
        {"jd@host", "", "jd@host", "jd@host"},
        {"John Doe <jd@host>", "John Doe", "jd@host", "John Doe <jd@host>"},
        {Q + "Doe, John" + Q + " <jd@host>", "Doe, John", "jd@host", Q + "Doe, John" + Q + " <jd@host>"},
        {"jd@host (John Doe)", "", "jd@host", "jd@host"},
        {"<jd@host>", "", "jd@host", "jd@host"},
        {"John (the boss) <jd@host>", "John", "jd@host", "John <jd@host>"},
        {"j.d@host", "", "j.d@host", "j.d@host"},
        {"Joe Q. Public <jqp@host>", "Joe Q. Public", "jqp@host", Q + "Joe Q. Public" + Q + " <jqp@host>"},
        {"<john doe@host>", "", "john doe@host", "<" + Q + "john doe" + Q + "@host>"},
        {"postmaster", "", "postmaster", ""},
        {"Mail Delivery System <MAILER-DAEMON>", "Mail Delivery System", "MAILER-DAEMON", "Mail Delivery System <>"},
        {"John Doe", "John ", "", "John  <>"},
        {"jd@host extra", "", "jd@hostextra", "jd@hostextra"},
        {"ab" + Q + "cd" + Q + " <x@host>", "abcd", "x@host", "abcd <x@host>"},
        {"   ", "", "", ""},
        {"  jd@host  ", "", "jd@host", "jd@host"},
        {"<jd@sub . host>", "", "jd@sub.host", "jd@sub.host"},
        {Q + "a \\" + Q + "b\\\\c" + Q + " <x@host>", "a " + Q + "b\\c", "x@host",
         Q + "a \\" + Q + "b\\\\c" + Q + " <x@host>"},
        {"JD@HOST <jd@host>", "JD@HOST", "jd@host", "<jd@host>"},   // a name that only repeats the address
        // Comment text never reaches the address, nested comments included.
        {"<jd@host (x (y) z) >", "", "jd@host", "jd@host"},
        {"jd@host (a (b) c)", "", "jd@host", "jd@host"},
        {"jd@host (nested (inner@evil) rest)", "", "jd@host", "jd@host"},
        // A "<" after a bare address starts the real address.
        {"a@b <a@b>", "a@b", "a@b", Q + "a@b" + Q + " <a@b>"},
        {"sales@shop.example <orders@shop.example>", "sales@shop.example", "orders@shop.example",
         Q + "sales@shop.example" + Q + " <orders@shop.example>"},
        // Unbalanced text ends the parse with what was collected.
        {"John <jd@host", "John", "jd@", "John <jd@>"},
        {Q + "open quote <x@y>", "", "", ""},
    };
    for (const auto& c : cases) {
        // A new item for each row keeps the parts of one parse from showing up in the next.
        TIdEMailAddressItem item;
        item.SetText(c.text);
        EXPECT_EQ(item.Name(), c.name) << c.text;
        EXPECT_EQ(item.Address(), c.address) << c.text;
        EXPECT_EQ(item.Text(), c.readBack) << c.text;
    }
}

TEST(Mailbox, AtAfterTheBracketsFails)
{
    TIdEMailAddressItem item;
    try {
        // The brackets have already closed the address, so a second "@" behind them has nowhere to
        // go. The exception is caught by hand because its message is checked as well.
        item.SetText("<a@b> c@d");
        ADD_FAILURE() << "no exception";
    } catch (const EIdEmailParseError& e) {
        EXPECT_STREQ(e.what(), "@ Outside address");
    }
    // The item is not rolled back: the address read before the failure stays in it.
    EXPECT_EQ(item.Address(), "a@b");
    EXPECT_EQ(item.Name(), "");
}

TEST(Mailbox, DoubleByteNamesStayWhole)
{
    // GBK characters whose second byte is "\" (0x5C) and "@" (0x40).
    const std::string slashChar = "\x95\x5C";   // a character ending in 0x5C
    const std::string atChar = "\x81\x40";
    TIdEMailAddressItem item;
    // Read byte by byte, the 0x5C would pass for an escape and be dropped from the name.
    item.SetText(Q + slashChar + "x" + Q + " <a@b>");
    EXPECT_EQ(item.Name(), slashChar + "x");
    EXPECT_EQ(item.Address(), "a@b");

    // Here the second byte equals "@", yet the text before the bracket must still be read as a
    // name and not as an address.
    item.SetText(atChar + plat::Gbk("张三") + " <zs@host>");
    EXPECT_EQ(item.Name(), atChar + plat::Gbk("张三"));
    EXPECT_EQ(item.Address(), "zs@host");

    // Quoting takes the double-byte character as one unit: no backslash is
    // put in front of its second byte.
    item.SetName(slashChar + ".");
    // The dot in the name is what forces the quotes. With the name empty, further down, the local
    // part is quoted instead.
    item.SetAddress("a@b");
    EXPECT_EQ(item.Text(), Q + slashChar + "." + Q + " <a@b>");
    item.SetName("");
    item.SetAddress(slashChar + "@b");
    EXPECT_EQ(item.Text(), "<" + Q + slashChar + Q + "@b>");

    // Positions count bytes from 1. The two characters fill bytes 1 to 4, and their second bytes,
    // at 2 and 4, must not match, so the first hit is the real "@" at 5.
    EXPECT_EQ(FirstOfSet("@\\", atChar + slashChar + "@"), 5u);
    // Stripping works from both ends. The lone backslash at the end goes, but the 0x5C before it
    // belongs to a character and stops the strip.
    EXPECT_EQ(StripSetChars("\\@", "@@" + slashChar + "\\"), slashChar);
    EXPECT_EQ(StripSetChars("\\@", "@a@"), "a");
}

// A high byte followed by a byte that cannot end a GBK character (a quote,
// a bracket, a parenthesis, a backslash) is a character of its own, as the
// last letter of a decoded Latin-1 name is.
TEST(Mailbox, ALatin1ByteDoesNotSwallowTheDelimiterBehindIt)
{
    // In the third row the backslash escapes 0xE9 alone, so the quote behind it still closes the
    // name. If the two were taken as one character, the quoted string would run on into the
    // address.
    const MailboxCase cases[] = {
        {Q + "Jos\xE9" + Q + " <jose@x>", "Jos\xE9", "jose@x", Q + "Jos\xE9" + Q + " <jose@x>"},
        {"Jos\xE9<jose@x>", "Jos\xE9", "jose@x", Q + "Jos\xE9" + Q + " <jose@x>"},
        {Q + "a\\\xE9" + Q + " <j@x>", "a\xE9", "j@x", Q + "a\xE9" + Q + " <j@x>"},
        {"jose@x (Jos\xE9) ", "", "jose@x", "jose@x"},
        {"(Jos\xE9) jose@x", "", "jose@x", "jose@x"},
        // GBK characters still pass whole: 0x81 0x40 ends in "@", 0x95 0x5C
        // in "\".
        {Q + "\x95\x5C" + Q + " <a@b>", "\x95\x5C", "a@b", Q + "\x95\x5C" + Q + " <a@b>"},
    };
    for (const auto& c : cases) {
        TIdEMailAddressItem item;
        item.SetText(c.text);
        EXPECT_EQ(item.Name(), c.name) << c.text;
        EXPECT_EQ(item.Address(), c.address) << c.text;
        EXPECT_EQ(item.Text(), c.readBack) << c.text;
    }

    // Quoting puts a backslash in front of a quote that follows a high byte.
    TIdEMailAddressItem item;
    item.SetName("Jos\xE9" + Q + "s");
    item.SetAddress("j@x");
    EXPECT_EQ(item.Text(), Q + "Jos\xE9\\" + Q + "s" + Q + " <j@x>");
    item.SetName("");
    // The same rule in a local part: the quote inside it gets a backslash, and the whole part is
    // put in quotes.
    item.SetAddress("a\xE9" + Q + "b@x");
    EXPECT_EQ(item.Text(), "<" + Q + "a\xE9\\" + Q + "b" + Q + "@x>");

    // 0xE9 is byte 4 and must not pair with the "<" at byte 5.
    EXPECT_EQ(FirstOfSet("<", "Jos\xE9<"), 5u);
    EXPECT_EQ(StripSetChars(Q, Q + "Jos\xE9" + Q), "Jos\xE9");

    TIdEMailAddressList list;
    // If the closing quote were swallowed, the comma would count as quoted text and the list would
    // not split there.
    list.ParseAddressList(Q + "Jos\xE9" + Q + " <j@x>, b@x");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.AddressAt(0)->Address(), "j@x");
    EXPECT_EQ(list.AddressAt(1)->Address(), "b@x");
}

TEST(Mailbox, SetRoutines)
{
    // The earliest match in the text counts, not the order of the set: "@" at 3 comes before "<"
    // at 5. 0 means that nothing was found.
    EXPECT_EQ(FirstOfSet("<@", "ab@c<"), 3u);
    EXPECT_EQ(FirstOfSet("<@", "abc"), 0u);
    EXPECT_EQ(FirstNotInSet("ab", "abba."), 5u);
    EXPECT_EQ(FirstNotInSet("ab", "abba"), 0u);
    // An empty text gives 0 like a full match, whereas with an empty set the very first character
    // is already outside it.
    EXPECT_EQ(FirstNotInSet("ab", ""), 0u);
    EXPECT_EQ(FirstNotInSet("", "x"), 1u);
    // The sizes catch a character added to or lost from these sets by accident, which the cases
    // above might not touch.
    EXPECT_EQ(AtomChars.size(), 80u);
    EXPECT_EQ(NameChars.size(), 81u);
}

TEST(Mailbox, CopiesOnlyFromItsOwnClass)
{
    TIdEMailAddressItem a, b;
    a.SetText("John <jd@host>");
    b.CopyContentFrom(a);
    EXPECT_EQ(b.Text(), "John <jd@host>");

    // Another kind of collection item compiles as an argument, so the refusal can only come at run
    // time, as an exception.
    struct Other : TCollectionItem {
        Other() : TCollectionItem(nullptr) {}
    } other;
    EXPECT_THROW(b.CopyContentFrom(other), plat::EConvertError);
}

std::vector<std::string> Addresses(const TIdEMailAddressList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.push_back(list.AddressAt(i)->Address());
    return out;
}

struct ListCase {
    std::string text;
    std::vector<std::string> addresses;
};

TEST(AddressList, Splits)
{
    // Commas and semicolons split only outside quotes and comments, and an escaped quote does not
    // end a quoted string. A group name before a colon is dropped, so "Undisclosed recipients:;"
    // gives no entries, as do empty pieces and "<>". A word without "@" is kept when it is the
    // whole text or stands in brackets, but not as a bare last piece after a comma.
    const ListCase cases[] = {
        {"a@host, b@host", {"a@host", "b@host"}},
        {"a@host; b@host", {"a@host", "b@host"}},
        {"Group: a@host, b@host;", {"a@host", "b@host"}},
        {"Undisclosed recipients:;", {}},
        {Q + "Doe, John" + Q + " <jd@host>, b@host", {"jd@host", "b@host"}},
        {"John (Doe, J.) <jd@host>, b@host", {"jd@host", "b@host"}},
        {"a@host,", {"a@host"}},
        {", a@host", {"a@host"}},
        {"a@host, <>, b@host", {"a@host", "b@host"}},
        {"a@host, postmaster", {"a@host"}},
        {"postmaster", {"postmaster"}},
        {"Joe <postmaster>, b@host", {"postmaster", "b@host"}},
        {"", {}},
        {"  \t ", {}},
        {"x: a@host; y: b@host, c@host;", {"a@host", "b@host", "c@host"}},
        {Q + "a\\" + Q + ", b" + Q + " <q@host>, r@host", {"q@host", "r@host"}},
    };
    for (const auto& c : cases) {
        TIdEMailAddressList list;
        list.ParseAddressList(c.text);
        EXPECT_EQ(Addresses(list), c.addresses) << c.text;
    }

    TIdEMailAddressList list;
    list.ParseAddressList(Q + "Doe, John" + Q + " <jd@host>, b@host");
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.AddressAt(0)->Name(), "Doe, John");
    // The same list is parsed again, so index 0 now holds Joe and not the entry from the first
    // parse.
    list.ParseAddressList("Joe <postmaster>, b@host");
    EXPECT_EQ(list.AddressAt(0)->Text(), "Joe <>");
}

TEST(AddressList, FailureKeepsWhatWasRead)
{
    TIdEMailAddressList list;
    // The second mailbox fails at the "@" after its brackets. It is already in the list with the
    // address read so far, and e@host is never reached.
    EXPECT_THROW(list.ParseAddressList("a@host, <b@host> c@d, e@host"), EIdEmailParseError);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.AddressAt(0)->Address(), "a@host");
    EXPECT_EQ(list.AddressAt(1)->Address(), "b@host");
    // A new parse starts from an empty list.
    list.ParseAddressList("z@host");
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"z@host"}));
}

TEST(AddressList, ItemsLeaveWhenFreed)
{
    TIdEMailAddressList list;
    TIdEMailAddressItem* a = list.AddAddress();
    list.AddAddress()->SetText("b@host");
    a->SetText("a@host");
    // The index follows the order of adding, not the order in which the items got their text.
    EXPECT_EQ(a->Index(), 0);
    // Deleting an item takes it out of its list, so the list must not be left with a dangling
    // entry, and b@host remains as the only one. The pointer is dead from here on.
    delete a;
    EXPECT_EQ(Addresses(list), (std::vector<std::string>{"b@host"}));
    list.Clear();
    EXPECT_EQ(list.Count(), 0);
}

TEST(MailboxEncoding, WritesNamesForSending)
{
    // Fixes the encoding, transfer and charset, so that the checks below vary only in name and
    // address.
    auto encode = [](const std::string& name, const std::string& address) {
        TIdEMailAddressItem item;
        item.SetName(name);
        item.SetAddress(address);
        return EncodeMailbox(item, 'B', TTransfer::bit8, "GB2312");
    };
    // For sending, even a plain name is quoted, while Text would leave "John Doe" bare.
    EXPECT_EQ(encode("John Doe", "jd@host"), Q + "John Doe" + Q + " <jd@host>");
    // Inside the quotes each quote and each backslash gets a backslash in front of it.
    EXPECT_EQ(encode("say \"hi\" \\o/", "jd@host"), Q + "say \\\"hi\\\" \\\\o/" + Q + " <jd@host>");
    EXPECT_EQ(encode("", "jd@host"), "jd@host");
    // The two characters are the four bytes C4 E3 BA C3, which Base64 turns into "xOO6ww==". An
    // encoded name stands without quotes.
    EXPECT_EQ(encode(plat::Gbk("你好"), "x@host"), "=?GB2312?B?xOO6ww==?= <x@host>");
    // The specials of a mailbox are encoded inside an encoded name.
    TIdEMailAddressItem item;
    item.SetName("\xE9, x");
    item.SetAddress("x@host");
    // The comma sits in the same word as the high byte and becomes =2C, since a bare one would
    // separate mailboxes. The plain "x" after the blank stays outside the encoded word.
    EXPECT_EQ(EncodeMailbox(item, 'Q', TTransfer::bit8, "ISO-8859-1"), "=?ISO-8859-1?Q?=E9=2C?= x <x@host>");

    TIdEMailAddressList list;
    EXPECT_EQ(EncodeMailboxList(list, 'B', TTransfer::bit8, "GB2312"), "");
    list.ParseAddressList("John <jd@host>, b@host");
    // The entries are joined with a comma and a blank, and one without a name is written as the
    // bare address.
    EXPECT_EQ(EncodeMailboxList(list, 'B', TTransfer::bit8, "GB2312"), Q + "John" + Q + " <jd@host>, b@host");
}

} // namespace
