/*
 * Computes MD5 digests through OpenSSL's one-shot call, raw or as hexadecimal text built from the
 * raw form.
 */
#include "platform/Md5.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace plat {

std::string Md5Digest(std::string_view bytes)
{
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    return std::string(reinterpret_cast<const char*>(md), len);
}

std::string Md5Hex(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string raw = Md5Digest(bytes);
    std::string out;
    out.reserve(raw.size() * 2);
    // The byte is unsigned so that the shift gives an index of 0 to 15: 0xA7 yields "a7".
    for (unsigned char c : raw) {
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 15]);
    }
    return out;
}

} // namespace plat
