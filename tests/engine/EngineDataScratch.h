/*
 * Gives a test a private directory under the system's temp path, to be filled and read back with
 * the static helpers; the object owns the directory, and its destructor deletes the whole tree.
 */
#pragma once
// A fresh folder per test, removed afterwards, and small file helpers.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class EngineDataScratch {
public:
    EngineDataScratch()
    {
        std::string tmpl = (std::filesystem::temp_directory_path() / "qr-enginedata-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X characters, so it needs a writable buffer.
        // On failure it returns null and dir_ stays empty.
        char* made = ::mkdtemp(tmpl.data());
        dir_ = made ? std::string(made) + "/" : std::string();
    }
    ~EngineDataScratch()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!dir_.empty())
            std::filesystem::remove_all(dir_, ec);
    }
    // A copy would delete the same folder a second time.
    EngineDataScratch(const EngineDataScratch&) = delete;
    EngineDataScratch& operator=(const EngineDataScratch&) = delete;

    // The folder, with a trailing "/".
    const std::string& Dir() const { return dir_; }
    std::string Path(const std::string& name) const { return dir_ + name; }

    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    // A file that cannot be opened reads as an empty string.
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

private:
    std::string dir_;
};
