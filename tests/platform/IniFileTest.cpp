/*
 * Checks the INI reader and writer through real files: a case puts exact bytes on disk, drives an
 * IniFile, then compares both what it reads back and the bytes it saved. The fixture gives each of
 * its cases a fresh temporary directory, so cases share nothing and may leave links, FIFOs or
 * directories behind. Many checks open a second IniFile on the same path, because the first could
 * answer from memory while the file says something else. The last case needs no file and works on
 * text in memory.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "platform/Files.h"

namespace {

namespace fs = std::filesystem;
using plat::IniFile;

class IniFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable, named string;
        // dir_ can only be set from it after the call has succeeded.
        std::string tmpl = (fs::temp_directory_path() / "initest-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        path_ = dir_ + "/wendrake.ini";
    }
    void TearDown() override
    {
        // The error_code overload reports failure without throwing, so a cleanup problem can't end
        // the run with an exception. Removal is recursive because some cases leave a directory at
        // the temporary name.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // ASSERT_TRUE returns from the function it stands in, here only from Put: after a failed write
    // the calling test body still runs on.
    void Put(const std::string& bytes) { ASSERT_TRUE(plat::WriteFileAtomic(path_, bytes)); }
    std::string Get()
    {
        // EXPECT_TRUE is used because the ASSERT macros return without a value and can't stand in
        // a function that returns a string.
        std::string bytes;
        EXPECT_TRUE(plat::ReadWholeFile(path_, bytes));
        return bytes;
    }
    std::string dir_, path_;
};

TEST_F(IniFileTest, ReadsValuesAsTheProfileFileDoes)
{
    // The input mixes the awkward forms: an entry before any section, blanks around "=", paired
    // quotes and a lone one, a value holding "=", a repeated key, a repeated section and lines
    // ended by LF alone.
    Put("; comment\r\n"
        "orphan=before any section\r\n"
        "[MailCheck]\r\n"
        "checkTime = 005 \r\n"
        "MailProg=\"C:\\Program Files\\fox.exe\"\r\n"
        "quoted='a b'\r\n"
        "half=\"a\r\n"
        "eq=a=b\r\n"
        "CHECKTIME=7\r\n"
        "\r\n"
        "no equals sign\r\n"
        "[mailcheck]\r\n"
        "late=1\r\n"
        "[Other]\n"  // LF alone
        "k=v\n");
    IniFile ini(path_);
    const struct {
        const char* section;
        const char* key;
        std::string value;
    } cases[] = {
        {"MailCheck", "checkTime", "005"},
        {"MAILCHECK", "checktime", "005"}, // first of two equal names counts
        {"MailCheck", "MailProg", "C:\\Program Files\\fox.exe"},
        {"MailCheck", "quoted", "a b"},
        {"MailCheck", "half", "\"a"},
        {"MailCheck", "eq", "a=b"},
        {"MailCheck", "late", "(def)"}, // the second section of a name is not read
        {"MailCheck", "orphan", "(def)"},
        {"other", "K", "v"},
        {"missing", "k", "(def)"},
    };
    // The default "(def)" occurs nowhere in the input, so getting it back proves that the entry
    // wasn't found, which an empty default would leave open.
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(def)"), c.value) << c.section << "/" << c.key;
    // The repeated section is listed once, in the spelling of its first header.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"MailCheck", "Other"}));
    // The second checkTime, the line without "=" and the key under the repeated header are all
    // left out, which matches what ReadString can reach.
    EXPECT_EQ(ini.ReadSection("mailcheck"), (std::vector<std::string>{"checkTime", "MailProg", "quoted", "half", "eq"}));
    EXPECT_TRUE(ini.ValueExists("MAILcheck", "Eq"));
    EXPECT_FALSE(ini.ValueExists("MailCheck", "no equals sign"));
}

TEST_F(IniFileTest, NumbersAndBooleans)
{
    // Key h holds 99999999999, more than a 32-bit int can take, so the number read is the default
    // and not a truncated value.
    Put("[s]\r\na=005\r\nb=0x1F\r\nc=yes\r\nd=2\r\ne=0\r\nf=\r\ng=-3\r\nh=99999999999\r\n");
    IniFile ini(path_);
    const struct {
        const char* key;
        int number;
        bool flag;
    } cases[] = {
        {"a", 5, true}, {"b", 31, true}, {"c", -1, true}, {"d", 2, true}, {"e", 0, false},
        {"f", -1, true}, {"g", -3, true}, {"h", -1, true}, {"missing", -1, true},
    };
    for (const auto& c : cases) {
        // With -1 as default, c (not a number), f (empty), h (too large) and the missing key all
        // come back as -1, while g=-3 shows that real negative numbers are still parsed.
        EXPECT_EQ(ini.ReadInteger("s", c.key, -1), c.number) << c.key;
        // The default is true, so only e=0 can give false: the stored zero decides there, and 2
        // and -3 count as true like any nonzero number.
        EXPECT_EQ(ini.ReadBool("s", c.key, true), c.flag) << c.key;
    }
    EXPECT_FALSE(ini.ReadBool("s", "c", false)); // "yes" gives the default
}

TEST_F(IniFileTest, WritesInPlaceAndKeepsEveryOtherLine)
{
    Put("; kept\r\n[smtp]\r\n  SmtpServer = old \r\nodd line\r\n; inner comment\r\n\r\n[common]\r\nchkContent=1\r\n");
    IniFile ini(path_);
    ini.WriteString("SMTP", "smtpserver", "smtp.example.com");
    ini.WriteString("smtp", "smtpPort", "25");
    ini.WriteInteger("MailCheck", "checkTime", 5);
    ini.WriteBool("MailCheck", "autocheck", false);
    // Replacing a value keeps the line up to and including its "=", indentation and blank too. A
    // new key goes right after the section's last entry, so smtpPort lands before "odd line" and
    // not after the blank line. A new section goes to the end of the file, and false is stored as
    // 0.
    EXPECT_EQ(Get(), "; kept\r\n[smtp]\r\n  SmtpServer =smtp.example.com\r\nsmtpPort=25\r\nodd line\r\n; inner comment\r\n"
                     "\r\n[common]\r\nchkContent=1\r\n[MailCheck]\r\ncheckTime=5\r\nautocheck=0\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path_.c_str(), &st), 0);
    // The saved file must be readable and writable by its owner alone, whatever a wider umask
    // would have allowed.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    IniFile again(path_);
    EXPECT_EQ(again.ReadString("smtp", "SmtpServer", ""), "smtp.example.com");
}

TEST_F(IniFileTest, MissingFileIsEmptyAndTheFirstWriteCreatesIt)
{
    // Nothing was put on disk, so the constructor has to accept a path without a file; reads then
    // fall back to their defaults.
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadString("smtp", "smtpPort", "25"), "25");
    EXPECT_TRUE(ini.ReadSections().empty());
    ini.WriteString("smtp", "smtpPort", "26");
    EXPECT_EQ(Get(), "[smtp]\r\nsmtpPort=26\r\n");
}

TEST_F(IniFileTest, FileFoundInAnyLetterCase)
{
    // This relies on a case-sensitive file system: on any other, both spellings name one file and
    // the check that path_ doesn't exist would fail.
    std::string upper = dir_ + "/WENDRAKE.INI";
    ASSERT_TRUE(plat::WriteFileAtomic(upper, "[smtp]\r\nsmtpPort=2525\r\n"));
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadInteger("smtp", "smtpPort", 0), 2525);
    ini.WriteString("smtp", "account", "u");
    // The write has to go to the file that was found. Creating one in the requested spelling would
    // leave two files with different contents.
    EXPECT_FALSE(fs::exists(path_));
    IniFile again(upper);
    EXPECT_EQ(again.ReadString("smtp", "account", ""), "u");
}

TEST_F(IniFileTest, LengthRulesRoundTripWhole)
{
    {
        IniFile ini(path_);
        for (const char* rule : {"==1000", ">=20", "<=5", "a=b", "x="})
            ini.WriteRule("RMail_Length", rule);
    }
    // A rule is stored as a key with an empty value, so one "=" is added to each: "x=" becomes
    // "x==". Reading cuts only that last "=", which gives "x=" back.
    EXPECT_EQ(Get(), "[RMail_Length]\r\n==1000=\r\n>=20=\r\n<=5=\r\na=b=\r\nx==\r\n");
    IniFile ini(path_);
    EXPECT_EQ(ini.ReadRules("rmail_length"), (std::vector<std::string>{"==1000", ">=20", "<=5", "a=b", "x="}));
    // "==1000" and "==2000" are two rules: the identity is the text before
    // the line's last "=".
    ini.WriteRule("RMail_Length", "==2000");
    // Five rules plus one make six. Split at the first "=", both "==1000" and "==2000" would have
    // an empty name and the second would be taken for a duplicate.
    EXPECT_EQ(IniFile(path_).ReadRules("RMail_Length").size(), 6u);
}

TEST_F(IniFileTest, RulesDifferingInCaseAreOneEntrySpelledAsTheFirst)
{
    Put("[RMail_title]\r\nSpam=\r\n");
    IniFile ini(path_);
    ini.WriteRule("RMail_title", "spam");
    // Blanks around a rule don't make it a new one: " SPAM " is trimmed, then matched without
    // regard to case, and the line "Spam=" stays as it was.
    ini.WriteRule("RMail_title", " SPAM ");
    ini.WriteRule("RMail_title", "free");
    EXPECT_EQ(Get(), "[RMail_title]\r\nSpam=\r\nfree=\r\n");
    EXPECT_EQ(IniFile(path_).ReadRules("RMail_title"), (std::vector<std::string>{"Spam", "free"}));
}

TEST_F(IniFileTest, GbkRulesDifferingOnlyInATrailByteStayTwo)
{
    // 0x81 0x41 and 0x81 0x61 are two different characters whose trail
    // bytes are the letters A and a.
    const std::string a = "\x81\x41\xB9\xE3", b = "\x81\x61\xB9\xE3";
    IniFile ini(path_);
    ini.WriteRule("RMail_title", a);
    ini.WriteRule("RMail_title", b);
    ini.WriteRule("RMail_title", "x" + a);
    ini.WriteRule("RMail_title", "X" + a); // the ASCII letter folds
    // Four writes leave three rules. Folding byte by byte would turn 0x41 into 0x61 and merge a
    // with b, so the comparison has to step over two-byte characters whole and fold only single
    // ASCII letters.
    EXPECT_EQ(IniFile(path_).ReadRules("RMail_title"), (std::vector<std::string>{a, b, "x" + a}));
    EXPECT_TRUE(plat::SameIniName("ab" + a, "AB" + a));
    EXPECT_FALSE(plat::SameIniName(a, b));
}

TEST_F(IniFileTest, AUtf8ByteOrderMarkIsSkippedAndNeverWritten)
{
    const std::string mark = "\xEF\xBB\xBF";
    const std::string body = "[account]\r\nu{0}=pop.x[]\r\n[MailCheck]\r\ncheckTime=5\r\n";
    Put(mark + body);
    IniFile ini(path_);
    // Left in place, the mark would stand before "[" on the first line and the account section
    // would not be recognised.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"account", "MailCheck"}));
    EXPECT_EQ(ini.ReadString("account", "u{0}", ""), "pop.x[]");
    // The wizard's save erases the accounts and writes them anew: one
    // section, and the mark is gone from the file.
    ini.EraseSection("account");
    ini.WriteString("account", "v{0}", "pop.y[]");
    EXPECT_EQ(Get(), "[MailCheck]\r\ncheckTime=5\r\n[account]\r\nv{0}=pop.y[]\r\n");

    // A file holding nothing but the mark is empty; a mark further on is
    // ordinary bytes of its line.
    Put(mark);
    EXPECT_TRUE(IniFile(path_).ReadSections().empty());
    // Here the mark is part of the key's name, so the entry is found only when the name asked for
    // carries the same three bytes.
    Put("[smtp]\r\n" + mark + "account=u\r\n");
    EXPECT_EQ(IniFile(path_).ReadString("smtp", mark + "account", ""), "u");
}

// An editor that adds its mark to a file that already has one leaves
// several: none of them may hide the first section, in the file itself or
// after a save.
TEST_F(IniFileTest, SeveralUtf8ByteOrderMarksAreAllSkipped)
{
    const std::string mark = "\xEF\xBB\xBF";
    for (int marks : {2, 3}) {
        SCOPED_TRACE(marks);
        std::string lead;
        for (int i = 0; i < marks; ++i)
            lead += mark;
        Put(lead + "[RMail_title]\r\nspam=\r\n[MailCheck]\r\ncheckTime=5\r\n");
        {
            IniFile ini(path_);
            EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"RMail_title", "MailCheck"}));
            EXPECT_EQ(ini.ReadRules("RMail_title"), std::vector<std::string>{"spam"});
            ini.WriteRule("RMail_title", "free money");
        }
        // The new rule joins the existing first section. Had a leftover mark hidden that header,
        // the write would have appended a second RMail_title at the end.
        EXPECT_EQ(Get(), "[RMail_title]\r\nspam=\r\nfree money=\r\n[MailCheck]\r\ncheckTime=5\r\n");
        IniFile again(path_);
        EXPECT_EQ(again.ReadRules("RMail_title"), (std::vector<std::string>{"spam", "free money"}));
        EXPECT_EQ(again.ReadSections().size(), 2u);
    }
    // Marks with anything between them: the first one goes, the rest is a
    // line of the file as any other.
    Put(mark + " " + mark + "[a]\r\n");
    // The blank ends the run of leading marks, so the line still has a mark before "[a]" and isn't
    // a header.
    EXPECT_TRUE(IniFile(path_).ReadSections().empty());
}

TEST_F(IniFileTest, ErasedAndRewrittenSectionMovesToTheEnd)
{
    Put("[RMail_addr]\r\nold@x=\r\n[MailCheck]\r\ncheckTime=5\r\n");
    IniFile ini(path_);
    // Erasing drops the header along with its entries, so the next write finds no such section and
    // appends a new one; the order of sections in the file changes.
    ini.EraseSection("rmail_ADDR");
    ini.WriteRule("RMail_addr", "new@x");
    EXPECT_EQ(Get(), "[MailCheck]\r\ncheckTime=5\r\n[RMail_addr]\r\nnew@x=\r\n");
}

TEST_F(IniFileTest, TextsThatCannotStandOnALineRoundTripWithoutAddingLines)
{
    Put("[RMail_addr]\r\nfirst@x=\r\n[MailCheck]\r\ncheckTime=5\r\n");
    // Written raw, several of these would end the line early, open a section or read as a comment.
    // The explicit length 8 keeps the NUL byte, at which a plain C string would stop.
    const std::vector<std::string> rules = {
        "evil\r\n[MailCheck]\r\ncheckTime=999",
        "[MailCheck]",
        ";not a comment",
        "a\nb",
        std::string("nul\0byte", 8),
        "\\:looks escaped",
        "C:\\path\\x0D",
        "tab\tinside",
    };
    {
        IniFile ini(path_);
        for (const auto& r : rules)
            ini.WriteRule("RMail_addr", r);
        // Both halves are awkward: the name contains "=", where a plain line would be split, and
        // the value contains a line break followed by what looks like a header.
        ini.WriteString("account", "user=name{0}", "pop.x[" + std::string("\r\n[smtp]") + "]");
        ini.WriteString("account", "[smtp]{1}", "v");
    }
    IniFile ini(path_);
    std::vector<std::string> expected = {"first@x"};
    expected.insert(expected.end(), rules.begin(), rules.end());
    EXPECT_EQ(ini.ReadRules("RMail_addr"), expected);
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"RMail_addr", "MailCheck", "account"}));
    // The first rule carries "checkTime=999" under a fake MailCheck header; still reading 5 shows
    // that it never became lines of its own.
    EXPECT_EQ(ini.ReadInteger("MailCheck", "checkTime", 0), 5);
    EXPECT_EQ(ini.ReadSection("account"), (std::vector<std::string>{"user=name{0}", "[smtp]{1}"}));
    EXPECT_EQ(ini.ReadString("account", "user=name{0}", ""), "pop.x[\r\n[smtp]]");
    // Writing the same texts again finds them: no duplicates.
    ini.WriteRule("RMail_addr", rules[0]);
    ini.WriteString("account", "user=name{0}", "pop.y[]");
    // The count stays at nine, the original entry and eight rules: a text is matched against
    // stored entries by its meaning and not by the stored form of the line.
    EXPECT_EQ(IniFile(path_).ReadRules("RMail_addr").size(), expected.size());
    EXPECT_EQ(IniFile(path_).ReadString("account", "USER=NAME{0}", ""), "pop.y[]");
    // Values: read trimmed, so the decision to escape looks at the trimmed text.
    ini.WriteString("smtp", "a", " \\:x ");
    ini.WriteString("smtp", "b", "tail\r\n");
    // The outer line break is trimmed away, but the one before "[x]" lies inside the value and has
    // to survive.
    ini.WriteString("smtp", "c", "\r\nlead\r\n[x]");
    IniFile values(path_);
    EXPECT_EQ(values.ReadString("smtp", "a", ""), "\\:x");
    EXPECT_EQ(values.ReadString("smtp", "b", ""), "tail");
    EXPECT_EQ(values.ReadString("smtp", "c", ""), "lead\r\n[x]");
    EXPECT_EQ(values.ReadSections().size(), 4u);
    // Ordinary texts, backslashes included, are stored as they stand.
    EXPECT_NE(Get().find("\r\nC:\\path\\x0D=\r\n"), std::string::npos);
    EXPECT_NE(Get().find("\r\ntab\tinside=\r\n"), std::string::npos);
}

TEST_F(IniFileTest, FailedWriteRaisesAndLeavesTheOldFileWhole)
{
    const std::string old = "[smtp]\r\nsmtpPort=25\r\n";
    Put(old);
    IniFile ini(path_);
    // A directory at the temporary name makes the save fail even when run as root, which removing
    // write permission would not.
    ASSERT_TRUE(fs::create_directory(path_ + ".tmp")); // where the new content would go
    try {
        ini.WriteString("smtp", "smtpPort", "26");
        FAIL() << "no error";
    } catch (const plat::EIniFileWriteError& e) {
        // The message names the INI file itself and not the temporary name at which the save
        // failed.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path_);
    }
    EXPECT_EQ(Get(), old);
    // The change is undone in memory as well, so the object and the file agree after the
    // exception; otherwise a later successful save would carry the refused value along.
    EXPECT_EQ(ini.ReadString("smtp", "smtpPort", ""), "25");
    EXPECT_THROW(ini.EraseSection("smtp"), plat::EIniFileWriteError);
    EXPECT_TRUE(ini.SectionExists("smtp"));
    EXPECT_EQ(Get(), old);

    // A folder where the file should be.
    IniFile folder(dir_);
    EXPECT_THROW(folder.WriteRule("RMail_title", "x"), plat::EIniFileWriteError);
    // A folder that does not exist.
    IniFile nowhere(dir_ + "/no/such/wendrake.ini");
    EXPECT_THROW(nowhere.WriteBool("common", "chkContent", true), plat::EIniFileWriteError);
}

// What someone put where the new content goes first is replaced: a link's
// target keeps its bytes, and a FIFO holds nothing up.
TEST_F(IniFileTest, ALinkOrFifoAtTheTemporaryNameIsReplaced)
{
    const std::string victim = dir_ + "/victim";
    ASSERT_TRUE(plat::WriteFileAtomic(victim, "victim"));
    // Opening the temporary name through the link would write the new content into victim, so the
    // link itself has to go first.
    fs::create_symlink(victim, path_ + ".tmp");
    IniFile ini(path_);
    ini.WriteString("smtp", "smtpPort", "26");
    EXPECT_EQ(Get(), "[smtp]\r\nsmtpPort=26\r\n");
    std::string kept;
    EXPECT_TRUE(plat::ReadWholeFile(victim, kept));
    EXPECT_EQ(kept, "victim");

    // mkfifo fails if the name exists, so its success also shows that the first save left no link
    // behind. Opening a FIFO for writing normally blocks until a reader comes, and none ever does
    // here.
    ASSERT_EQ(::mkfifo((path_ + ".tmp").c_str(), 0600), 0);
    ini.WriteString("smtp", "smtpPort", "27");
    EXPECT_EQ(Get(), "[smtp]\r\nsmtpPort=27\r\n");
    EXPECT_EQ(ini.ReadString("smtp", "smtpPort", ""), "27");
}

TEST_F(IniFileTest, WritingTheValueTheFileHoldsDoesNotSave)
{
    const std::string old = "[common]\r\nchkContent=1\r\n[smtp]\r\nSmtpServer= spaced \r\n";
    Put(old);
    IniFile ini(path_);
    ASSERT_TRUE(fs::create_directory(path_ + ".tmp"));   // any save would fail
    EXPECT_NO_THROW(ini.WriteBool("Common", "CHKCONTENT", true));
    // The comparison is with the bytes after "=", blanks included: " spaced " equals them and
    // nothing is saved. "spaced" further down would read the same once trimmed, yet it differs
    // from the stored bytes and so does try to save.
    EXPECT_NO_THROW(ini.WriteString("smtp", "SmtpServer", " spaced "));
    EXPECT_EQ(Get(), old);
    // Anything else is still saved (here: tried, and refused).
    EXPECT_THROW(ini.WriteBool("common", "chkContent", false), plat::EIniFileWriteError);
    EXPECT_THROW(ini.WriteString("smtp", "SmtpServer", "spaced"), plat::EIniFileWriteError);
    EXPECT_THROW(ini.WriteBool("common", "other", true), plat::EIniFileWriteError);
}

TEST_F(IniFileTest, BatchSavesOnceAndAbandonRestores)
{
    Put("[RMail_title]\r\na=\r\n");
    IniFile ini(path_);
    // From here changes stay in memory, visible through this object only, until the outermost
    // EndBatch writes them in one save.
    ini.BeginBatch();
    ini.EraseSection("RMail_title");
    for (int i = 0; i < 1000; ++i)
        ini.WriteRule("RMail_title", "rule" + std::to_string(i));
    ini.BeginBatch(); // nested
    ini.WriteRule("RMail_title", "rule0");
    // This closes the nested level only. Saving here would put a half-finished operation on disk.
    ini.EndBatch();
    EXPECT_EQ(Get(), "[RMail_title]\r\na=\r\n"); // nothing saved yet
    ini.EndBatch();
    // Exactly 1000: the nested write of rule0 found its entry, and the erased rule "a" is gone.
    EXPECT_EQ(IniFile(path_).ReadRules("RMail_title").size(), 1000u);

    {
        // The guard opens the batch and, if destroyed without Commit, closes it and puts back the
        // contents from before, so the erase below never reaches the file.
        plat::IniBatch batch(ini);
        ini.EraseSection("RMail_title");
        // left without Commit: as if an error had ended the operation
    }
    EXPECT_FALSE(ini.InBatch());
    EXPECT_EQ(ini.ReadRules("RMail_title").size(), 1000u);
    EXPECT_EQ(IniFile(path_).ReadRules("RMail_title").size(), 1000u);

    ASSERT_TRUE(fs::create_directory(path_ + ".tmp"));
    ini.BeginBatch();
    ini.WriteRule("RMail_title", "more");
    EXPECT_THROW(ini.EndBatch(), plat::EIniFileWriteError);
    // A failed save still ends the batch and drops its changes: the count stays at 1000 instead of
    // 1001, and later writes aren't held back by a batch left open.
    EXPECT_FALSE(ini.InBatch());
    EXPECT_EQ(ini.ReadRules("RMail_title").size(), 1000u);
}

TEST_F(IniFileTest, DeleteKeyRemovesEveryEntryOfThatName)
{
    Put("[s]\r\nk=1\r\nx=2\r\nK=3\r\n");
    IniFile ini(path_);
    ini.DeleteKey("S", "k");
    // Both k=1 and K=3 must go. Reads take the first match, so removing only that one would bring
    // the value 3 to light instead of deleting the key.
    EXPECT_EQ(Get(), "[s]\r\nx=2\r\n");
    EXPECT_FALSE(ini.ValueExists("s", "k"));
}

TEST(IniFileText, SetTextAndTextKeepLinesByteForByte)
{
    // The directory doesn't exist, which doesn't matter because SetText and Text never touch the
    // disk; hence no fixture either.
    IniFile ini("/nonexistent-dir/x.ini");
    ini.SetText("a\n[b]\r\n  odd \x01 line\n;c\r\n\r\nk = v \n[b]\nk=2");
    // Only line ends are normalised: a lone LF becomes CRLF and the unterminated last line gains
    // one. Blanks, the control byte and the repeated section stay as given.
    EXPECT_EQ(ini.Text(), "a\r\n[b]\r\n  odd \x01 line\r\n;c\r\n\r\nk = v \r\n[b]\r\nk=2\r\n");
    EXPECT_EQ(ini.ReadString("b", "k", ""), "v");
    EXPECT_EQ(ini.ReadSections(), std::vector<std::string>{"b"});
}

} // namespace
