#pragma once
// Part decoders and their process-wide registry. The reader offers each body
// line it reads itself to the registered decoder kinds in registration order
// ("UUE", then "MIME"); the first that recognises the start of a part gives a
// decoder, which reads that part's header and body from the same connection.
#include <ostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/IdTCPConnection.h"

class TIdMessage;

enum TIdMessageDecoderPartKind : unsigned char { UnknownPart = 0, TextPart = 1, FilePart = 2 };

// Decoded bytes go to the output's stream buffer directly: the reader's own
// buffers take every byte, and a failure of theirs passes as it is raised.
inline void Emit(std::ostream& output, const char* bytes, std::size_t n)
{
    output.rdbuf()->sputn(bytes, static_cast<std::streamsize>(n));
}

class TIdMessageDecoder {
public:
    explicit TIdMessageDecoder(TIdMessage& owner) : owner_(owner) {}
    virtual ~TIdMessageDecoder() = default;
    TIdMessageDecoder(const TIdMessageDecoder&) = delete;
    TIdMessageDecoder& operator=(const TIdMessageDecoder&) = delete;

    std::string DecodedName;
    // The part's header lines as "name=value" entries.
    std::vector<std::string> PartHeaderLines;
    TIdMessageDecoderPartKind PartKind = UnknownPart;
    std::unique_ptr<TIdTCPStream> SourceStream;

    // The value of the first entry whose name (the text before its first
    // "=") equals name ignoring case; empty when none.
    std::string PartHeaderValue(const std::string& name) const;

    // Reads the part's content into the output; sets endFlag on meeting the
    // end line "."; returns the decoder of the next part or none.
    virtual std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::ostream& output, bool& endFlag);
    virtual void ReadPartHeader() {}

    std::string ReadSourceLine() { return SourceStream->ReadLineFromStream(); }
    // The same as a view, valid until the next read.
    std::string_view ReadSourceLineView() { return SourceStream->ReadLineView(); }
    TIdMessage& Owner() const { return owner_; }

private:
    TIdMessage& owner_;
};

class TIdMessageDecoderInfo {
public:
    virtual ~TIdMessageDecoderInfo() = default;
    // A new decoder when the line starts a part, else none.
    virtual std::unique_ptr<TIdMessageDecoder> DetectPartStart(TIdMessage& message, std::string_view line) const;
};

// The registry: entries in registration order, owned by it.
class TIdMessageDecoderList {
public:
    static TIdMessageDecoderList& Instance();
    void Register(const std::string& name, std::unique_ptr<TIdMessageDecoderInfo> info);
    struct Entry {
        std::string Name;
        std::unique_ptr<TIdMessageDecoderInfo> Info;
    };
    const std::vector<Entry>& Entries() const { return entries_; }

private:
    TIdMessageDecoderList();
    std::vector<Entry> entries_;
};

void RegisterPartDecoder(const std::string& name, std::unique_ptr<TIdMessageDecoderInfo> info);
