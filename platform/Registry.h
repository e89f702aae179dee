#pragma once
// Stand-in for the Windows registry: a read-only, file-backed key store. It is
// empty unless a file gives keys (QUILLRANE_REGISTRY or LoadRegistryFile).
// File form: "[ROOT\Sub\Key]" lines open a key, "name=value" lines give its
// values, "@=value" the default value.
#include <map>
#include <string>

namespace plat {

enum class RegRoot { CurrentUser, LocalMachine, ClassesRoot };

class Registry {
public:
    static Registry& Instance();
    void Clear();
    bool LoadFile(const std::string& path);
    void SetValue(RegRoot root, const std::string& key, const std::string& name, const std::string& value);
    bool KeyExists(RegRoot root, const std::string& key) const;
    bool GetValue(RegRoot root, const std::string& key, const std::string& name, std::string& value) const;
    // Sub-key names directly below key.
    std::vector<std::string> SubKeys(RegRoot root, const std::string& key) const;

private:
    Registry() = default;
    std::map<std::string, std::map<std::string, std::string>> keys_; // folded full path -> folded name -> value
    std::map<std::string, std::string> spelling_;                    // folded full path -> spelling
};

} // namespace plat
