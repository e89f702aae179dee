#pragma once
// The profile file on bytes: sections and names matched without regard to
// ASCII letter case, the first of two equal names counts, lines kept byte for
// byte, saved through a temporary file renamed over the old one (mode 0600).
//
// Sections whose names begin with "RMail_" are rule sections: an entry's name
// there is the line's text before its LAST "=", so rules such as "==1000"
// read back whole, and that rule text is the entry's identity for writes.
//
// A name or value that could not stand on one line as it is (it holds CR, LF
// or NUL, a name beginning with "[" or ";", a name of an ordinary section or a
// value of a rule section holding "=", a text beginning with the escape
// marker "\:") is stored as "\:" followed by the text with "\" written "\\"
// and each such byte written "\xHH". Every other text is stored as it stands,
// so files written before read the same.
//
// One IniFile object belongs to one thread at a time; the settings-file lock
// serialises the writers of one file.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace plat {

// "Unable to write to %s" with the file's path.
class EIniFileWriteError : public std::runtime_error {
public:
    explicit EIniFileWriteError(const std::string& path);
};

class IniFile {
public:
    // Reads the file when it exists (found in any letter case); a missing or
    // unreadable file is an empty profile. A UTF-8 byte-order mark at the
    // start is skipped and never written back.
    explicit IniFile(std::string path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return path_; }

    // Reads: the value after the line's first "=" (rule sections: its last),
    // trimmed, without one pair of enclosing double or single quotes; def
    // when the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal, or "0x" hexadecimal; def when missing or no number.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // A whole number other than 0 is true, 0 false; def otherwise.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    // Section names in file order, each once.
    std::vector<std::string> ReadSections() const;
    // Entry names of a section in file order, each once (text before the
    // first "=", in rule sections before the last).
    std::vector<std::string> ReadSection(const std::string& section) const;
    // Rule reading, for any section (the update file's sections too): each
    // entry line's text before its LAST "=", trimmed, in file order;
    // duplicates (letter case folded) count once. Lines without "=" are no
    // rules.
    std::vector<std::string> ReadRules(const std::string& section) const;

    // Writes replace an existing entry's value in place (keeping the name as
    // first written), add new entries after the last entry of their section
    // and new sections at the end of the file. Names are trimmed. Outside a
    // batch each write is saved at once; a failed save raises
    // EIniFileWriteError and leaves both the old file and this object as they
    // were before the write.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Writes a rule (an entry with an empty value) whose identity is the
    // trimmed rule text; a rule already there in any letter case keeps its
    // line and its spelling.
    void WriteRule(const std::string& section, const std::string& rule);
    // Removes every section of that name with all its lines.
    void EraseSection(const std::string& section);
    // Removes every entry of that name in the section.
    void DeleteKey(const std::string& section, const std::string& key);

    // While a batch is open writes stay in memory; the EndBatch that closes
    // the outermost batch saves once (raising EIniFileWriteError on failure).
    // Batches nest.
    void BeginBatch();
    void EndBatch();
    // Closes every open batch without saving and puts the content back as it
    // was when the outermost batch began.
    void AbandonBatch();
    bool InBatch() const;
    // Saves now (also inside a batch).
    void UpdateFile();
    // Reads the file again, dropping unsaved changes (closes any batch).
    void Reload();

    // The text as it would be saved: every line followed by CR LF.
    std::string Text() const;
    // Replaces the content by the given text, as if read from the file.
    void SetText(const std::string& text);

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

// Opens a batch on construction; Commit() ends it and saves. Leaving the
// scope without Commit() (an exception on the way) abandons the batch.
class IniBatch {
public:
    explicit IniBatch(IniFile& ini) : ini_(ini) { ini_.BeginBatch(); }
    ~IniBatch()
    {
        if (!done_)
            ini_.AbandonBatch();
    }
    IniBatch(const IniBatch&) = delete;
    IniBatch& operator=(const IniBatch&) = delete;
    void Commit()
    {
        done_ = true;
        ini_.EndBatch();
    }

private:
    IniFile& ini_;
    bool done_ = false;
};

// True for the names of rule sections ("RMail_" in any letter case).
bool IsRuleSection(const std::string& section);
// What a rule section's line holds before its closing "=" for the trimmed
// rule: the rule as it stands, or the escaped form above when it would not
// read back as itself (a rule beginning with "[" or ";", holding a line
// break, ...). Files in the settings file's syntax that are no settings file
// (filter files) write their rules with it.
std::string StoredRuleName(const std::string& rule);
// Names compared as the profile file compares them: ASCII letters folded,
// except the trail bytes of GBK double-byte characters, which count as they
// are.
bool SameIniName(const std::string& a, const std::string& b);

} // namespace plat
