#pragma once
// The profile file on bytes: sections and names matched without regard to
// ASCII letter case, the first of two equal names counts, lines kept byte for
// byte, saved through a temporary file renamed over the old one (mode 0600).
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
    // Reads the file when it exists; a missing file is an empty profile.
    explicit IniFile(std::string path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    const std::string& FileName() const { return path_; }

    // Reads: the value after the line's first "=", trimmed, without one pair
    // of enclosing double or single quotes; def when the key is missing.
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Decimal, or "0x" hexadecimal; def when missing or no number.
    int ReadInteger(const std::string& section, const std::string& key, int def) const;
    // A whole number other than 0 is true, 0 false; def otherwise.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    bool SectionExists(const std::string& section) const;
    bool ValueExists(const std::string& section, const std::string& key) const;
    std::vector<std::string> ReadSections() const;
    // Entry names of a section in file order (text before the first "=").
    std::vector<std::string> ReadSection(const std::string& section) const;
    // Rule-section reading: each entry line's text before its LAST "=",
    // trimmed, in file order; duplicates (ASCII-folded) count once.
    std::vector<std::string> ReadRules(const std::string& section) const;

    // Writes replace an existing entry's value in place (keeping the name as
    // first written), add new entries at the end of their section and new
    // sections at the end of the file. Outside a batch each write is saved at
    // once; a failed save raises EIniFileWriteError and leaves the old file.
    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteInteger(const std::string& section, const std::string& key, int value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    // Adds a rule (an entry with an empty value) whose identity is the rule
    // text; a rule already there in any letter case stays unchanged.
    void WriteRule(const std::string& section, const std::string& rule);
    void EraseSection(const std::string& section);
    void DeleteKey(const std::string& section, const std::string& key);

    // While a batch is open writes stay in memory; EndBatch saves once.
    void BeginBatch();
    void EndBatch();
    // Saves now (also inside a batch).
    void UpdateFile();

    // The raw lines as they stand in memory (tests, fuzzing).
    std::string Text() const;
    // Replaces the content by the given text, as if read from the file.
    void SetText(const std::string& text);

private:
    struct Impl;
    std::string path_;
    std::unique_ptr<Impl> impl_;
};

} // namespace plat
