// The mail-list record as a file format, the record files, and the rows that
// records become and that are saved back.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/MailListModel.h"
#include "engine/MailListRecord.h"
#include "engine/RecordFile.h"
#include "tests/engine/EngineDataScratch.h"

// Lets gtest show a row readably when a comparison fails. It stands outside the unnamed namespace
// because gtest finds it by argument-dependent lookup, in the namespace of the row type.
void PrintTo(const MailListRow& row, std::ostream* os)
{
    *os << (row.Checked ? "[x]" : "[ ]");
    // PrintToString quotes each text and escapes unprintable bytes, so blanks at the ends and raw
    // multi-byte text stay visible.
    for (const auto& s : row.SubItems)
        *os << " |" << ::testing::PrintToString(s);
}

namespace {

const std::string kData = std::string(QR_TEST_DATA) + "/engine/";

// The layout, written down apart from the code under test.
struct FieldSpec {
    // Where the field starts in the record: at its length byte for a short field, at its first
    // text byte for a long one.
    std::size_t offset;
    // A short field takes N + 1 bytes, a length byte and N of text; a long one takes 501, up to
    // 500 of text and a NUL. So Verdict fills 0 to 10, FromText starts at 11 and SenderLocation at
    // 11 + 501 = 512.
    std::size_t capacity;   // short: N; long: 0
    std::string MailListRecord::*field;
};
// The fields follow each other without gaps. The last starts at 3159 and takes 101 bytes, which
// gives the record size of 3260.
const FieldSpec kLayout[] = {
    {0, 10, &MailListRecord::Verdict},           {11, 0, &MailListRecord::FromText},
    {512, 0, &MailListRecord::SenderLocation},   {1013, 0, &MailListRecord::RecipientText},
    {1514, 0, &MailListRecord::Mailbox},         {2015, 0, &MailListRecord::SubjectText},
    {2516, 5, &MailListRecord::SeqNo},           {2522, 0, &MailListRecord::MessageKey},
    {3023, 20, &MailListRecord::DeleteState},    {3044, 20, &MailListRecord::SizeText},
    {3065, 20, &MailListRecord::DateText},       {3086, 30, &MailListRecord::CharSetText},
    {3117, 30, &MailListRecord::ContentTypeText}, {3148, 10, &MailListRecord::PriorityDigit},
    {3159, 100, &MailListRecord::OrganizationText},
};

// Each text fits its field, so the record comes back unchanged from encoding and decoding. With
// verdict "Yes" and no delete state, the row made from it is ticked.
MailListRecord SampleRecord()
{
    MailListRecord r;
    r.Verdict = "Yes";
    r.FromText = "Alice <alice@example.com>";
    r.SenderLocation = "\xa1\xfa(A@P)";
    r.RecipientText = "\xa1\xfau@pop.x";
    r.Mailbox = "u[pop.x]";
    r.SubjectText = "\xc4\xe3\xba\xc3 subject";
    r.SeqNo = "12";
    r.MessageKey = "<k@example.com>";
    r.DeleteState = "";
    r.SizeText = "1234";
    r.DateText = "2024-05-01 10:00:00";
    r.CharSetText = "gb2312";
    r.ContentTypeText = "text/plain";
    r.PriorityDigit = "3";
    r.OrganizationText = "Org";
    return r;
}

TEST(MailListRecordFormat, EveryFieldSitsAtItsOffsetAndUnusedBytesAreZero)
{
    MailListRecord r = SampleRecord();
    std::string bytes = EncodeMailListRecord(r);
    ASSERT_EQ(bytes.size(), 3260u);

    // Starting from zeros means that the comparison also covers the bytes behind each text:
    // leftovers from memory in the encoder's output would fail it.
    std::string expected(3260, '\0');
    for (const auto& f : kLayout) {
        const std::string& text = r.*(f.field);
        if (f.capacity) {
            // The length byte counts the text alone, not itself. The copies here do no cutting, so
            // they rely on the sample texts fitting their fields.
            expected[f.offset] = static_cast<char>(text.size());
            std::memcpy(&expected[f.offset + 1], text.data(), text.size());
        } else {
            std::memcpy(&expected[f.offset], text.data(), text.size());
        }
    }
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(DecodeMailListRecord(bytes.data()), r);
}

TEST(MailListRecordFormat, LongTextsAreCutTo500BytesAndANul)
{
    MailListRecord r = SampleRecord();
    // The subject starts at 2015, so its 500 bytes end at 2514, the NUL is at 2515 and the next
    // field begins at 2516. Without the cut, 600 bytes would run over the sequence number and into
    // the message key.
    r.SubjectText = std::string(600, 'S');
    std::string bytes = EncodeMailListRecord(r);
    EXPECT_EQ(bytes.substr(2015, 500), std::string(500, 'S'));
    EXPECT_EQ(bytes[2515], '\0');
    EXPECT_EQ(bytes[2516], '\x02');   // the sequence number's length byte, untouched
    EXPECT_EQ(bytes.substr(2517, 2), "12");
    MailListRecord back = DecodeMailListRecord(bytes.data());
    EXPECT_EQ(back.SubjectText, std::string(500, 'S'));
    EXPECT_EQ(back.SeqNo, "12");

    // Exactly 500 bytes is the longest text that comes back whole.
    r.SubjectText = std::string(500, 'T');
    back = DecodeMailListRecord(EncodeMailListRecord(r).data());
    EXPECT_EQ(back.SubjectText, r.SubjectText);
}

TEST(MailListRecordFormat, ShortTextsAreCutToTheirCapacity)
{
    MailListRecord r;
    // Eight characters for a field of five. The length byte at 2516 must hold the cut length 5,
    // not 8, and the text ends at 2521, just before the empty message key at 2522.
    r.SeqNo = "1234567!";
    r.Verdict = "shadinessXYZ";
    r.OrganizationText = std::string(150, 'o');
    std::string bytes = EncodeMailListRecord(r);
    EXPECT_EQ(bytes[2516], '\x05');
    EXPECT_EQ(bytes[2522], '\0');   // first byte of the next field
    MailListRecord back = DecodeMailListRecord(bytes.data());
    EXPECT_EQ(back.SeqNo, "12345");
    EXPECT_EQ(back.Verdict, "shadinessX");
    EXPECT_EQ(back.OrganizationText, std::string(100, 'o'));
}

TEST(MailListRecordFormat, BrokenFieldsAreReadWithinTheirBounds)
{
    // This record is read from a file because the encoder does not produce such fields: it limits
    // the length byte and ends long texts with a NUL.
    std::string bytes = EngineDataScratch::Read(kData + "mail_list_oversized_length_no_nul.rec");
    ASSERT_EQ(bytes.size(), 3260u);
    MailListRecord r = DecodeMailListRecord(bytes.data());
    EXPECT_EQ(r.Verdict, "shadinessZ");          // length byte 255 reads as 10
    EXPECT_EQ(r.FromText, std::string(501, 'F'));  // no NUL: the 501 bytes
    // Each field is read from its own fixed offset, so the unended text before this one does not
    // shift it.
    EXPECT_EQ(r.SenderLocation, "next-field");
    EXPECT_EQ(r.SizeText, "7");
}

TEST(MailListRecordIdentity, AccountIdAndStem)
{
    // Both parts are trimmed of blanks and tabs before they are joined. The stem built from the
    // parts and the one built from the finished id must agree, here "u2pop.x".
    EXPECT_EQ(AccountId(" u ", "\tpop.x "), "u[pop.x]");
    EXPECT_EQ(AccountStem(" u ", "pop.x "), "u2pop.x");
    EXPECT_EQ(AccountStemFromId("u[pop.x]"), "u2pop.x");
    EXPECT_EQ(AccountStemFromId("a]b[c]"), "ab2c]");   // first "]" removed, first "[" replaced
    EXPECT_EQ(AccountStemFromId("plain"), "plain");
}

TEST(RecordFileTest, CountIgnoresAShortLastPieceAndAppendOverwritesIt)
{
    EngineDataScratch dir;
    std::string path = dir.Path("list.rec");
    // With records of 10 bytes, these 23 bytes are two whole records and a piece of 3.
    EngineDataScratch::Write(path, std::string(10 * 2 + 3, 'x'));
    RecordFile f(10);
    ASSERT_TRUE(f.OpenAppend(path));
    EXPECT_EQ(f.Count(), 2u);
    // Written at byte 20, the end of the last whole record, not at byte 23, the end of the file.
    // The piece is overwritten and the file ends at 30 bytes, with the new record at index 2.
    ASSERT_TRUE(f.Append("0123456789"));
    EXPECT_EQ(f.Count(), 3u);
    char buf[10];
    ASSERT_TRUE(f.Read(2, buf));
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    EXPECT_FALSE(f.Read(3, buf));
    f.Close();
    EXPECT_EQ(EngineDataScratch::Read(path).size(), 30u);
}

TEST(RecordFileTest, OpenModes)
{
    EngineDataScratch dir;
    RecordFile f(4);
    // Opening for reading does not create a file, whereas opening for appending does.
    EXPECT_FALSE(f.OpenRead(dir.Path("missing.rec")));
    EXPECT_FALSE(f.OpenRead(dir.Dir()));   // a folder is no record file
    ASSERT_TRUE(f.OpenAppend(dir.Path("new.del")));   // created when missing
    ASSERT_TRUE(f.Append("abcd"));
    f.Close();

    // Found in any letter case when read.
    ASSERT_TRUE(f.OpenRead(dir.Path("NEW.DEL")));
    EXPECT_EQ(f.Count(), 1u);
    EXPECT_FALSE(f.Append("efgh"));   // read only
    char buf[4];
    // ReadNext moves forward by one record, so with a single record the second call has to report
    // the end.
    ASSERT_TRUE(f.ReadNext(buf));
    EXPECT_FALSE(f.ReadNext(buf));
    f.Close();

    // Unlike OpenAppend, this empties an existing file: the record written above is gone.
    ASSERT_TRUE(f.Create(dir.Path("new.del")));   // replaces
    EXPECT_EQ(f.Count(), 0u);
}

// ---- rows ----

TEST(MailListRows, RecordBecomesRowByTheColumnMapping)
{
    // The columns are addressed by plain numbers here, not by the si names, so a change in their
    // order fails this test even if the names move along with it.
    MailListRow row = RowFromRecord(SampleRecord());
    const auto& s = row.SubItems;
    EXPECT_EQ(row.Caption, "");
    EXPECT_EQ(s[0], "");
    EXPECT_EQ(s[1], "Yes");
    EXPECT_EQ(s[2], "3");
    // Two record fields share this column, as character set and then type in brackets;
    // RecordFromRow takes them apart again.
    EXPECT_EQ(s[3], "gb2312[text/plain]");
    // Padded with blanks on the left to eight characters.
    EXPECT_EQ(s[4], "    1234");
    EXPECT_EQ(s[5], "Alice <alice@example.com>");
    EXPECT_EQ(s[6], "\xc4\xe3\xba\xc3 subject");
    EXPECT_EQ(s[7], "u[pop.x]");
    EXPECT_EQ(s[8], "12");
    EXPECT_EQ(s[9], "\xa1\xfau@pop.x");
    EXPECT_EQ(s[10], "\xa1\xfa(A@P)");
    EXPECT_EQ(s[11], "2024-05-01 10:00:00");
    EXPECT_EQ(s[12], "<k@example.com>");
    EXPECT_EQ(s[13], "Org");
    EXPECT_TRUE(row.Checked);
}

TEST(MailListRows, TickRule)
{
    // A row starts ticked when its verdict is exactly "Yes" and its delete state is not "Deleted".
    // Both are compared after trimming and with regard to letter case, so "yes" gives no tick and
    // "deleted" does not prevent one.
    struct Case {
        const char* verdict;
        const char* deleteState;
        bool ticked;
    } cases[] = {
        {"Yes", "", true},          {" Yes ", "", true},          {"Yes", "Deleted", false},
        {"Yes", " Deleted\t", false}, {"Yes", "deleted", true},   {"yes", "", false},
        {"friend", "", false},      {"shadiness", "", false},     {"", "", false},
    };
    for (const auto& c : cases) {
        MailListRecord r;
        r.Verdict = c.verdict;
        r.DeleteState = c.deleteState;
        EXPECT_EQ(RowFromRecord(r).Checked, c.ticked) << "'" << c.verdict << "' '" << c.deleteState << "'";
    }
}

TEST(MailListRows, SavedVerdictFollowsTheTick)
{
    // A tick saves "Yes" whatever the row shows. Without a tick only the exact text "friend" is
    // kept and the other verdicts are saved empty. The text is not trimmed here, so " friend" is
    // lost.
    struct Case {
        const char* shown;
        bool ticked;
        const char* saved;
    } cases[] = {
        {"friend", true, "Yes"},      {"friend", false, "friend"}, {"shadiness", false, ""},
        {"shadiness", true, "Yes"},   {"Yes", false, ""},          {"Friend", false, ""},
        {" friend", false, ""},       {"", true, "Yes"},
    };
    for (const auto& c : cases) {
        MailListRow row;
        row.SubItems[siVerdict] = c.shown;
        row.Checked = c.ticked;
        EXPECT_EQ(RecordFromRow(row).Verdict, c.saved) << c.shown << " " << c.ticked;
    }
}

TEST(MailListRows, Column3SplitsAtItsFirstBracket)
{
    // The character set is what stands before the first "[", and the type is the rest less one
    // closing "]". So "a[b]]" splits into "a" and "b]]", and the latter becomes "b]".
    struct Case {
        const char* shown;
        const char* charset;
        const char* type;
    } cases[] = {
        {"gb2312[text/plain]", "gb2312", "text/plain"},
        {"[text/html]", "", "text/html"},
        {"text/html", "", "text/html"},          // no "[": all of it is the type
        {"us-ascii[text", "us-ascii", "text"},   // no closing "]"
        {"a[b]]", "a", "b]"},                    // one "]" taken off
        {"a[b[c]", "a", "b[c"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        MailListRow row;
        row.SubItems[siCharSetType] = c.shown;
        MailListRecord r = RecordFromRow(row);
        EXPECT_EQ(r.CharSetText, c.charset) << c.shown;
        EXPECT_EQ(r.ContentTypeText, c.type) << c.shown;
    }
}

class MailListFiles : public ::testing::Test {
protected:
    EngineDataScratch dir;
    MailListModel model;

    // Saves the model and loads the file into a fresh model.
    MailListModel RoundTrip(const std::string& name)
    {
        // Loading into a separate model means that what a test compares went through the file and
        // is not left over from the saved rows.
        model.SaveMailList(dir.Path(name));
        MailListModel back;
        back.LoadMailList(dir.Path(name), true);
        return back;
    }
};

TEST_F(MailListFiles, TwoRecordsAndAShortTailGiveTwoRows)
{
    // The bytes after the second record are too few for a whole one and must not turn into a third
    // row.
    model.LoadMailList(kData + "mail_list_two_records_short_tail.rec", true);
    ASSERT_EQ(model.RowCount(), 2u);
    EXPECT_EQ(model.Row(0).SubItems[siSubject], "\xc4\xe3\xba\xc3");
    EXPECT_EQ(model.Row(0).SubItems[siSize], "    1234");
    EXPECT_TRUE(model.Row(0).Checked);
    EXPECT_EQ(model.Row(1).SubItems[siDeleteState], "Deleted");
    EXPECT_EQ(model.Row(1).SubItems[siCharSetType], "[text/html]");
    EXPECT_FALSE(model.Row(1).Checked);   // spam already deleted on the server
}

TEST_F(MailListFiles, RowsSurviveASaveAndLoad)
{
    model.LoadMailList(kData + "mail_list_two_records_short_tail.rec", true);
    MailListRecord friendly = SampleRecord();
    // An unticked friendly row keeps its verdict when saved, so this row must come back unchanged,
    // unlike the deleted one.
    friendly.Verdict = "friend";
    model.AddMailRow(friendly);
    MailListModel back = RoundTrip("all.rec");
    // Everything comes back but the verdict of the deleted spam row, which is
    // unticked and so saved without a verdict.
    std::vector<MailListRow> expected = model.Rows();
    // Only the expectation is adjusted. Rows are compared whole, so a difference in another column
    // or in a tick would fail as well.
    expected[1].SubItems[siVerdict] = "";
    EXPECT_EQ(back.Rows(), expected);
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("all.rec")).size(), 3u * 3260u);

    // The size is stored as shown, with its blanks, and shows the same again.
    RecordFile f(kMailListRecordSize);
    ASSERT_TRUE(f.OpenRead(dir.Path("all.rec")));
    std::string buf(kMailListRecordSize, '\0');
    ASSERT_TRUE(f.Read(0, buf.data()));
    EXPECT_EQ(DecodeMailListRecord(buf.data()).SizeText, "    1234");
    // The row shows both in one column, yet the file holds them in two fields without the
    // brackets.
    EXPECT_EQ(DecodeMailListRecord(buf.data()).CharSetText, "gb2312");
    EXPECT_EQ(DecodeMailListRecord(buf.data()).ContentTypeText, "text/plain");
}

TEST_F(MailListFiles, TicksDecideTheSavedVerdicts)
{
    MailListRecord r = SampleRecord();
    r.Verdict = "friend";
    model.AddMailRow(r);   // unticked friend
    model.AddMailRow(r);
    // The row came in as "friend"; the tick alone must turn the saved verdict into "Yes", which
    // then loads as ticked.
    model.SetChecked(1, true);   // the user ticked a friendly row
    r.Verdict = "shadiness";
    model.AddMailRow(r);
    r.Verdict = "Yes";
    model.AddMailRow(r);
    // With the tick gone the "Yes" is not saved, so the row loads without a verdict and stays
    // unticked.
    model.SetChecked(3, false);   // spam the user unticked
    MailListModel back = RoundTrip("list.NFL");
    ASSERT_EQ(back.RowCount(), 4u);
    EXPECT_EQ(back.Row(0).SubItems[siVerdict], "friend");
    EXPECT_FALSE(back.Row(0).Checked);
    EXPECT_EQ(back.Row(1).SubItems[siVerdict], "Yes");
    EXPECT_TRUE(back.Row(1).Checked);
    // "shadiness" does not survive saving without a tick, so loading shows no verdict here.
    EXPECT_EQ(back.Row(2).SubItems[siVerdict], "");
    EXPECT_EQ(back.Row(3).SubItems[siVerdict], "");
    EXPECT_FALSE(back.Row(3).Checked);
}

TEST_F(MailListFiles, LongTextsComeBackCut)
{
    MailListRecord r = SampleRecord();
    model.AddMailRow(r);
    model.SetSubItem(0, siSubject, std::string(600, 's'));
    // The column is split first and each half is cut to its own 30 bytes. The closing bracket is
    // not stored, so it shows up again after loading although the type was cut.
    model.SetSubItem(0, siCharSetType, std::string(40, 'c') + "[" + std::string(40, 't') + "]");
    MailListModel back = RoundTrip("all.rec");
    EXPECT_EQ(back.Row(0).SubItems[siSubject], std::string(500, 's'));
    EXPECT_EQ(back.Row(0).SubItems[siCharSetType], std::string(30, 'c') + "[" + std::string(30, 't') + "]");
    // The sequence number directly follows the subject in the record, so it would be the first to
    // suffer from an overlong subject.
    EXPECT_EQ(back.Row(0).SubItems[siSeqNo], "12");
}

TEST_F(MailListFiles, LoadingAppendsOrReplacesAndFailsQuietly)
{
    model.AddMailRow(SampleRecord());
    // The flag asks for replacement, but the old rows may go only once the file has been opened.
    model.LoadMailList(dir.Path("missing.rec"), true);   // cannot be opened: rows stay
    EXPECT_EQ(model.RowCount(), 1u);
    model.LoadMailList("", true);
    EXPECT_EQ(model.RowCount(), 1u);

    // With false the two records go behind the existing row: it stays at index 0 and the second
    // record lands at index 2.
    model.LoadMailList(kData + "mail_list_two_records_short_tail.rec", false);
    EXPECT_EQ(model.RowCount(), 3u);
    EXPECT_EQ(model.Row(0).SubItems[siSubject], "\xc4\xe3\xba\xc3 subject");
    EXPECT_EQ(model.Row(2).SubItems[siFrom], "Bob");

    EngineDataScratch::Write(dir.Path("empty.rec"), "");
    model.LoadMailList(dir.Path("empty.rec"), true);   // an empty file still empties the list
    EXPECT_EQ(model.RowCount(), 0u);
}

TEST_F(MailListFiles, SavingReplacesTheFileAndFailsQuietly)
{
    // Five records' worth of old bytes. After saving one row only 3260 bytes may remain; otherwise
    // the leftovers would load as four more rows.
    EngineDataScratch::Write(dir.Path("all.rec"), std::string(5 * 3260, 'z'));
    model.AddMailRow(SampleRecord());
    model.SaveMailList(dir.Path("all.rec"));
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("all.rec")).size(), 3260u);

    // Missing folders are not created, and the failed save must not throw.
    model.SaveMailList(dir.Path("no/such/folder/all.rec"));
    EXPECT_FALSE(EngineDataScratch::Exists(dir.Path("no/such/folder/all.rec")));
    model.SaveMailList("");

    MailListModel none;
    // A model without rows still replaces the file, leaving it empty, so the record saved above
    // does not come back.
    none.SaveMailList(dir.Path("all.rec"));
    EXPECT_EQ(EngineDataScratch::Read(dir.Path("all.rec")).size(), 0u);
}

// Every change is announced before and after, once, with the rows as they
// were while it is announced and as they are once it is done.
TEST_F(MailListFiles, ListenerHearsEachChangeBeforeAndAfter)
{
    struct Recorder : MailListModel::Listener {
        const MailListModel* model = nullptr;
        std::string log;
        // Adds the row count at the moment of the call, so the log proves both the order of the
        // notices and whether the rows had already changed. A "?" marks a notice given before the
        // change.
        void Note(const std::string& what) { log += what + "@" + std::to_string(model->RowCount()) + ";"; }
        void RowsAboutToBeReset() override { Note("reset?"); }
        void RowsReset() override { Note("reset"); }
        void RowsAboutToBeAppended(std::size_t first, std::size_t count) override
        {
            Note("append? " + std::to_string(first) + " " + std::to_string(count));
        }
        void RowsAppended(std::size_t first, std::size_t count) override
        {
            Note("append " + std::to_string(first) + " " + std::to_string(count));
        }
        void RowChanged(std::size_t index) override { Note("changed " + std::to_string(index)); }
    } rec;
    // Must be set before the model sends its first notice, as Note reads the row count through it.
    rec.model = &model;
    model.SetListener(&rec);
    model.AddMailRow(SampleRecord());
    model.LoadMailList(kData + "mail_list_two_records_short_tail.rec", false);
    model.SetChecked(0, false);
    model.SetChecked(0, false);   // no change, no notice
    model.SetSubItem(2, siSubject, "s");
    model.SetSubItem(2, siSubject, "s");
    // Sorting is announced as a reset even though the number of rows stays at 3.
    model.SortRows([](const MailListRow& a, const MailListRow& b) { return a.SubItems[siSubject] < b.SubItems[siSubject]; });
    // Replacing is one reset that goes from 3 rows straight to 2, not a clearing followed by an
    // append. The two loads of a missing file after it leave no trace in the log.
    model.LoadMailList(kData + "mail_list_two_records_short_tail.rec", true);
    model.LoadMailList(dir.Path("missing.rec"), true);
    model.LoadMailList(dir.Path("missing.rec"), false);
    model.Clear();
    // In "append? 1 2@1;append 1 2@3" two rows arrive from index 1 on: the count is still 1 at the
    // first notice and already 3 at the second.
    EXPECT_EQ(rec.log, "append? 0 1@0;append 0 1@1;"
                       "append? 1 2@1;append 1 2@3;"
                       "changed 0@3;changed 2@3;"
                       "reset?@3;reset@3;"
                       "reset?@3;reset@2;"
                       "reset?@2;reset@0;");
    // The model belongs to the fixture and outlives rec, so it must not keep a pointer to it.
    model.SetListener(nullptr);
}

// A row whose message the server no longer has can never be ticked: a tick
// would send its deletion again, and a saved list would hold it ticked.
TEST_F(MailListFiles, ARowMarkedDeletedIsNeverTicked)
{
    struct Counter : MailListModel::Listener {
        int changed = 0;
        void RowsAboutToBeReset() override {}
        void RowsReset() override {}
        void RowsAboutToBeAppended(std::size_t, std::size_t) override {}
        void RowsAppended(std::size_t, std::size_t) override {}
        void RowChanged(std::size_t) override { ++changed; }
    } counter;
    MailListRow deleted = RowFromRecord(SampleRecord());
    // The blanks around the word check that the state is trimmed before it is compared.
    deleted.SubItems[siDeleteState] = " Deleted ";
    deleted.Checked = true;
    model.AppendRow(deleted);                // appended ticked: comes in unticked
    model.AddMailRow(SampleRecord());        // ticked ("Yes")
    // Attached only after the rows are in, so the counter starts with the ticking below.
    model.SetListener(&counter);
    EXPECT_FALSE(model.Row(0).Checked);
    ASSERT_TRUE(model.Row(1).Checked);

    for (std::size_t i = 0; i < model.RowCount(); ++i)   // select all
        model.SetChecked(i, true);
    EXPECT_FALSE(model.Row(0).Checked);
    // Row 0 refuses the tick and row 1 already has it, so neither call changes a row and no notice
    // may come.
    EXPECT_EQ(counter.changed, 0);

    // Setting the state also takes away the tick that the row had until now.
    model.SetSubItem(1, siDeleteState, "Deleted");       // one notice for both changes
    EXPECT_FALSE(model.Row(1).Checked);
    EXPECT_EQ(counter.changed, 1);
    model.SetChecked(1, true);
    EXPECT_FALSE(model.Row(1).Checked);

    model.SetSubItem(1, siDeleteState, "");              // taken back: may be ticked again
    // The refusal depends on the present state of the row and not on its past, so after clearing
    // the column a tick is accepted again.
    model.SetChecked(1, true);
    EXPECT_TRUE(model.Row(1).Checked);
    model.SetListener(nullptr);

    // Row 1 is ticked at this point, so marking it deleted has to untick it once more before the
    // save.
    model.SetSubItem(1, siDeleteState, "Deleted");
    model.SaveMailList(dir.Path("all.rec"));
    MailListModel back;
    back.LoadMailList(dir.Path("all.rec"), true);
    ASSERT_EQ(back.RowCount(), 2u);
    for (std::size_t i = 0; i < back.RowCount(); ++i) {
        EXPECT_FALSE(back.Row(i).Checked) << i;
        // Both rows showed "Yes" but were unticked when saved, so they are still in the file, only
        // without that verdict. Turning the loaded rows into records again must not bring it back.
        EXPECT_NE(RecordFromRow(back.Row(i)).Verdict, "Yes") << i;
    }
}

} // namespace
