// Linked into every test program: gives the process a temporary folder of its
// own, so tests that look at the folder's contents are not disturbed by the
// other test processes that ctest runs at the same time.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct PrivateTempFolder {
    std::string path;

    PrivateTempFolder()
    {
        std::string tmpl = "/tmp/qr-testproc-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            return;
        path = tmpl;
        ::setenv("XDG_RUNTIME_DIR", path.c_str(), 1);
        ::setenv("TMPDIR", path.c_str(), 1);
    }

    ~PrivateTempFolder()
    {
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
} g_privateTempFolder;

} // namespace
