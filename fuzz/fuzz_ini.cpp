// Reads arbitrary bytes as a settings file, then writes texts taken from the
// same bytes, and checks what the settings file promises: lines survive,
// every written rule and value reads back, and no write adds a section.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzKit.h"
#include "platform/ByteText.h"
#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // The first NUL separates the file text from the texts that get written.
    const std::size_t cut = input.find('\0');
    const std::string text = input.substr(0, cut);
    const std::string rest = cut == std::string::npos ? std::string() : input.substr(cut + 1);

    plat::IniFile ini("/nonexistent-fuzz-dir/wendrake.ini");
    ini.SetText(text);
    const std::string saved = ini.Text();
    plat::IniFile again("/nonexistent-fuzz-dir/wendrake.ini");
    again.SetText(saved);
    Check(again.Text() == saved);

    for (const std::string& section : ini.ReadSections()) {
        for (const std::string& key : ini.ReadSection(section))
            Check(ini.ValueExists(section, key));
        (void)ini.ReadRules(section);
        (void)ini.ReadInteger(section, "checkTime", 5);
        (void)ini.ReadBool(section, "ClearMoreRub", true);
    }

    // Writes stay in memory: the batch is never saved.
    ini.BeginBatch();
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= rest.size(); ++i)
        if (i == rest.size() || rest[i] == '\x01') {
            pieces.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    const std::size_t sections = ini.ReadSections().size();
    for (std::size_t i = 0; i < pieces.size() && i < 16; ++i) {
        const std::string& p = pieces[i];
        const std::string rule = plat::Trim(p);
        ini.WriteRule("RMail_addr", p);
        bool found = false;
        for (const std::string& r : ini.ReadRules("RMail_addr"))
            found = found || plat::SameIniName(r, rule);
        Check(found);

        ini.WriteString("account", p + "{0}", p);
        // Any default could be the value written: whether the key is there
        // is asked apart.
        Check(ini.ValueExists("account", p + "{0}"));
        std::string back = ini.ReadString("account", p + "{0}", "");
        // Values read trimmed and without one pair of enclosing quotes.
        std::string t = plat::Trim(p);
        if (!(t.size() >= 2 && (t[0] == '"' || t[0] == '\'') && t.back() == t[0]))
            Check(back == t);
    }
    // At most the two written sections are new, whatever the texts held.
    const std::size_t after = ini.ReadSections().size();
    Check(after <= sections + 2);

    // The written state survives a save and a new read.
    const std::string written = ini.Text();
    plat::IniFile reread("/nonexistent-fuzz-dir/wendrake.ini");
    reread.SetText(written);
    Check(reread.ReadSections().size() == after);
    Check(reread.Text() == written);
    ini.AbandonBatch();
    return 0;
}
