#pragma once
// Stand-in for the Windows registry: a read-only, file-backed key store. It is
// empty unless a file gives keys (the file named by QUILLRANE_REGISTRY, read on
// first use, or LoadFile).
// File form (bytes, GBK): "[ROOT\Sub\Key]" lines open a key, "name=value"
// lines give its values, "@=value" the default value. ROOT is
// HKEY_CURRENT_USER/HKCU, HKEY_LOCAL_MACHINE/HKLM or HKEY_CLASSES_ROOT/HKCR.
// A name or a whole value may be written in double quotes as in a registry
// export ("\"" and "\\" inside stand for a quote and a backslash; a quoted
// name may hold "="); an unquoted value is the rest of the line as it stands.
// Blank lines and lines starting with ";" or "#" are skipped. Key and value
// names are matched without regard to ASCII letter case.
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

class Registry {
public:
    static Registry& Instance();
    void Clear();
    // Adds the keys of the file to the store; false when it cannot be read.
    bool LoadFile(const std::string& path);
    // Adds or replaces one value (tests); the empty name is the default value.
    void SetValue(RegRoot root, const std::string& key, const std::string& name, const std::string& value);
    // A key exists when it was given, holds values or has sub-keys.
    bool KeyExists(RegRoot root, const std::string& key) const;
    bool GetValue(RegRoot root, const std::string& key, const std::string& name, std::string& value) const;
    // Sub-key names directly below key, in their given spelling.
    std::vector<std::string> SubKeys(RegRoot root, const std::string& key) const;

private:
    Registry() = default;
    void AddKeyLocked(const std::string& full);
    mutable std::mutex mu_;
    std::map<std::string, std::map<std::string, std::string>> keys_; // folded full path -> folded name -> value
    std::map<std::string, std::string> spelling_;                    // folded full path -> spelling
};

} // namespace plat
