/*
 * Encrypts secrets with AES-256-GCM under a per-user key file and turns them back into text.
 * ProtectSecret fetches or creates the key, fills one buffer with nonce, ciphertext and tag, and
 * returns it as the marker plus base64; UnprotectSecret takes the same steps backwards but never
 * creates a key. Both hold KeyMutex while they use the key file and wipe their copy of the key
 * after the cipher calls. Buffer layout and marker must match on both sides, or stored values no
 * longer open.
 */
#include "platform/DataProtection.h"

#include "platform/Files.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace plat {

// Serves both as the prefix IsProtected looks for and as associated data under the tag. With a
// different text here, values stored earlier would count as plain and RevealStoredSecret would
// hand them out as they stand.
const char* const kProtectedMarker = "QRDP1:";

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

using Key = std::vector<unsigned char>;

// Serialises key creation inside the process; between processes the
// exclusive create decides.
std::mutex& KeyMutex()
{
    static std::mutex m;
    return m;
}

// Owns the OpenSSL context, so it is freed on a throw as well as on a return. p is null when the
// allocation fails, hence the test of ctx.p before the first cipher call; a copy would free the
// same context twice.
struct CipherCtx {
    EVP_CIPHER_CTX* p = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(p); }
    CipherCtx() = default;
    CipherCtx(const CipherCtx&) = delete;
    CipherCtx& operator=(const CipherCtx&) = delete;
};

// Reads a key file that must be a plain file of exactly kKeySize bytes.
// Returns false when it does not exist; sets bad when it exists but is no key.
bool ReadKey(const std::string& path, Key& key, bool& bad)
{
    bad = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    struct stat st {};
    // One byte more than a key: a longer file then yields 33 bytes and is told apart from a real
    // key of 32.
    unsigned char buf[kKeySize + 1];
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // n is still -1 when the path is no plain file, so that case, a short file and a long one all
    // end up as bad.
    if (n != static_cast<ssize_t>(kKeySize)) {
        bad = true;
        return false;
    }
    key.assign(buf, buf + kKeySize);
    OPENSSL_cleanse(buf, sizeof buf);
    return true;
}

std::string FolderOf(const std::string& path)
{
    // "/secret.key" gives "/", "secret.key" gives "." and "/a/b/secret.key" gives "/a/b".
    auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string(slash == 0 ? "/" : ".") : path.substr(0, slash);
}

// Makes the key folder (and its parents) with mode 0700 where new.
bool MakeKeyFolder(const std::string& folder)
{
    if (DirExists(folder))
        return true;
    // Creates one level at a time, parents first: "/a/b" makes "/a" at p = 2 and "/a/b" at p = 4.
    // Starting at 1 skips the leading slash.
    for (std::size_t p = 1; p <= folder.size(); ++p) {
        if (p != folder.size() && folder[p] != '/')
            continue;
        std::string part = folder.substr(0, p);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    // EEXIST above is also what mkdir reports for a plain file of that name, so the result is
    // checked once more.
    return DirExists(folder);
}

// The key of this user, created on first use. Never replaces a file that is
// there already, even a damaged one: that would lose every secret it guards.
bool LoadOrCreateKey(const std::string& path, Key& key)
{
    // Held through the waits below as well, so other threads of this process may wait some 200 ms
    // for a damaged key file.
    std::lock_guard<std::mutex> lock(KeyMutex());
    bool bad = false;
    if (ReadKey(path, key, bad))
        return true;
    if (bad) {
        // Possibly another process that is writing it this very moment.
        for (int i = 0; i < 20 && bad; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (ReadKey(path, key, bad))
                return true;
        }
        return false;
    }
    if (!MakeKeyFolder(FolderOf(path)))
        return false;
    unsigned char fresh[kKeySize];
    if (RAND_bytes(fresh, sizeof fresh) != 1)
        return false;
    // O_EXCL lets just one process create the file; the others get EEXIST and read the winner's
    // key. Without it two processes could each encrypt under a key of their own, and one of the
    // keys would be lost.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        OPENSSL_cleanse(fresh, sizeof fresh);
        // Another process made it first: use that one.
        if (errno == EEXIST) {
            // The winner may not have written its 32 bytes yet, so a bad or failed read is tried
            // again, up to 20 times 10 ms apart.
            for (int i = 0; i < 20; ++i) {
                if (ReadKey(path, key, bad))
                    return true;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        return false;
    }
    // The key must be on disk before a secret is stored under it; otherwise a crash could leave a
    // stored value without its key.
    bool ok = ::write(fd, fresh, sizeof fresh) == static_cast<ssize_t>(sizeof fresh) && ::fsync(fd) == 0;
    // close stands first so that it runs even when the write failed. A failed file is then
    // removed, as a partial one would be refused as bad by later calls.
    ok = ::close(fd) == 0 && ok;
    if (ok)
        key.assign(fresh, fresh + kKeySize);
    else
        ::unlink(path.c_str());
    OPENSSL_cleanse(fresh, sizeof fresh);
    return ok;
}

// Base64 without padding: the value sits in a settings line, where a run of
// "=" at its end would only invite misreading.
std::string Base64(const unsigned char* data, std::size_t size)
{
    // Four characters for each started group of three bytes, plus one for the zero byte that
    // EVP_EncodeBlock adds; the resize drops that one.
    std::string out(4 * ((size + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(size));
    out.resize(static_cast<std::size_t>(n));
    while (!out.empty() && out.back() == '=')
        out.pop_back();
    return out;
}

bool Unbase64(std::string text, std::vector<unsigned char>& out)
{
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
        if (!ok)
            return false;
    }
    // Works out the "=" that Base64 removed: 39 characters need one, 40 need none. A remainder of
    // one character (pad 3) cannot come from whole bytes and is refused.
    std::size_t pad = (4 - text.size() % 4) % 4;
    if (text.empty() || pad == 3)
        return false;
    text.append(pad, '=');
    out.assign(text.size() / 4 * 3, 0);
    int n = EVP_DecodeBlock(out.data(), reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0 || static_cast<std::size_t>(n) < pad)
        return false;
    // EVP_DecodeBlock counts the padding as data bytes.
    out.resize(static_cast<std::size_t>(n) - pad);
    return true;
}

const unsigned char* Aad() { return reinterpret_cast<const unsigned char*>(kProtectedMarker); }
int AadSize() { return static_cast<int>(std::strlen(kProtectedMarker)); }

} // namespace

std::string KeyFilePath()
{
    // An empty variable counts as unset, and a relative XDG_CONFIG_HOME is passed over. The
    // environment is read on each call, so nothing is cached here.
    if (const char* f = std::getenv("QUILLRANE_KEYFILE"); f && *f)
        return f;
    std::string config;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
        config = x;
    else
        config = HomeFolder() + "/.config";
    return config + "/quillrane/secret.key";
}

bool IsProtected(const std::string& stored) { return stored.rfind(kProtectedMarker, 0) == 0; }

std::string ProtectSecret(const std::string& secret)
{
    if (secret.empty())
        return {};
    Key key;
    if (!LoadOrCreateKey(KeyFilePath(), key))
        throw std::runtime_error("Cannot read or create the key file " + KeyFilePath());
    std::vector<unsigned char> blob(kNonceSize + secret.size() + kTagSize);
    // A fresh nonce for each call, written to the front of the buffer. GCM must not see the same
    // nonce twice under one key; it also makes equal secrets look different when stored.
    if (RAND_bytes(blob.data(), static_cast<int>(kNonceSize)) != 1)
        throw std::runtime_error("No random bytes for protecting a secret");
    CipherCtx ctx;
    int len = 0, fin = 0;
    // The order matters: the cipher is chosen first, then the nonce length, then key and nonce.
    // The update with a null output feeds in the marker as associated data, and the tag can be
    // fetched only after the final call.
    bool ok = ctx.p && EVP_EncryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_EncryptInit_ex(ctx.p, nullptr, nullptr, key.data(), blob.data()) == 1 &&
              EVP_EncryptUpdate(ctx.p, nullptr, &len, Aad(), AadSize()) == 1 &&
              EVP_EncryptUpdate(ctx.p, blob.data() + kNonceSize, &len,
                                reinterpret_cast<const unsigned char*>(secret.data()), static_cast<int>(secret.size())) == 1 &&
              EVP_EncryptFinal_ex(ctx.p, blob.data() + kNonceSize + len, &fin) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                                  blob.data() + kNonceSize + secret.size()) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok)
        throw std::runtime_error("Protecting a secret failed");
    // A secret of 3 bytes gives 12 + 3 + 16 = 31 bytes, 42 characters without padding, and 48 with
    // the marker.
    return kProtectedMarker + Base64(blob.data(), blob.size());
}

std::string UnprotectSecret(const std::string& stored)
{
    if (!IsProtected(stored))
        return {};
    std::vector<unsigned char> blob;
    // Anything shorter than nonce and tag together, 28 bytes, is refused here, so the subtraction
    // for ctSize cannot wrap around.
    if (!Unbase64(stored.substr(std::strlen(kProtectedMarker)), blob) || blob.size() < kNonceSize + kTagSize)
        return {};
    Key key;
    bool bad = false;
    {
        // Reading only: a missing key means nothing was protected with it.
        std::lock_guard<std::mutex> lock(KeyMutex());
        if (!ReadKey(KeyFilePath(), key, bad))
            return {};
    }
    std::size_t ctSize = blob.size() - kNonceSize - kTagSize;
    std::string out(ctSize, '\0');
    CipherCtx ctx;
    int len = 0, fin = 0;
    // Mirrors ProtectSecret. The tag has to be set before the final call, because that call
    // compares it and fails on a wrong key, changed bytes or another marker.
    bool ok = ctx.p && EVP_DecryptInit_ex(ctx.p, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
              EVP_DecryptInit_ex(ctx.p, nullptr, nullptr, key.data(), blob.data()) == 1 &&
              EVP_DecryptUpdate(ctx.p, nullptr, &len, Aad(), AadSize()) == 1 &&
              EVP_DecryptUpdate(ctx.p, reinterpret_cast<unsigned char*>(out.data()), &len, blob.data() + kNonceSize,
                                static_cast<int>(ctSize)) == 1 &&
              EVP_CIPHER_CTX_ctrl(ctx.p, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize),
                                  blob.data() + kNonceSize + ctSize) == 1 &&
              EVP_DecryptFinal_ex(ctx.p, reinterpret_cast<unsigned char*>(out.data()) + len, &fin) == 1;
    OPENSSL_cleanse(key.data(), key.size());
    if (!ok) {
        // Decryption fills out before the tag is checked, so unverified text is wiped instead of
        // returned.
        OPENSSL_cleanse(out.data(), out.size());
        return {};
    }
    return out;
}

std::string RevealStoredSecret(const std::string& stored)
{
    return IsProtected(stored) ? UnprotectSecret(stored) : stored;
}

} // namespace plat
