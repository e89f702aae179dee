#include "protocol/IdMessageEncoders.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

namespace {

// Reads up to n bytes; fewer only at the end of the source.
std::string ReadChunk(std::istream& source, std::size_t n)
{
    std::string chunk(n, '\0');
    source.read(chunk.data(), static_cast<std::streamsize>(n));
    chunk.resize(static_cast<std::size_t>(source.gcount()));
    return chunk;
}

void Rewind(std::istream& source)
{
    source.clear();
    source.seekg(0, std::ios::beg);
    // A source that cannot seek is read from where it stands.
    source.clear();
}

} // namespace

void TIdMessageEncoderMIME::EncodePart(std::istream& source, std::ostream& destination)
{
    Rewind(source);
    for (;;) {
        std::string chunk = ReadChunk(source, 57);
        if (chunk.empty())
            break;
        destination << plat::Base64Encode(chunk) << "\r\n";
        if (chunk.size() < 57)
            break;
    }
}

void TIdMessageEncoderUUEBase::EncodePart(std::istream& source, std::ostream& destination)
{
    Rewind(source);
    destination << "begin " << PermissionCode << ' ' << Filename << "\r\n";
    for (;;) {
        std::string chunk = ReadChunk(source, 45);
        if (chunk.empty())
            break;
        destination << plat::UuEncodeLine(codec_, chunk) << "\r\n";
        if (chunk.size() < 45)
            break;
    }
    destination << plat::UuAlphabetTable(codec_)[0] << "\r\n" << "end\r\n";
}

void EncodeFilePart(TIdMessageEncoder& encoder, const std::string& path, std::ostream& destination)
{
    // std::ifstream opens with plain open(2): no lock, so others may read and
    // write the file meanwhile.
    std::ifstream file(path, std::ios::binary);
    if (!file.is_open()) {
        int err = errno;
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(err));
    }
    encoder.EncodePart(file, destination);
}
