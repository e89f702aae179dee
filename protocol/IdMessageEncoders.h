#pragma once
// Part encoders: turn the bytes of an attachment into the lines of its
// transfer encoding (base64 for MIME, the classic uuencode and xxencode
// blocks for UUE and XXE). Each line is written with CR LF; the SMTP data
// stream the lines go to applies the dot-stuffing itself.
#include <iosfwd>
#include <stdexcept>
#include <string>

#include "platform/Codecs.h"

// The class library's file-open failure: "Cannot open file", the path in
// double quotes, a full stop and the system's reason.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TIdMessageEncoder {
public:
    TIdMessageEncoder() = default;
    virtual ~TIdMessageEncoder() = default;
    TIdMessageEncoder(const TIdMessageEncoder&) = delete;
    TIdMessageEncoder& operator=(const TIdMessageEncoder&) = delete;

    std::string Filename;
    int PermissionCode = 660;

    // Encodes the whole source, from its start, into the destination.
    virtual void EncodePart(std::istream& source, std::ostream& destination) = 0;
};

class TIdMessageEncoderMIME : public TIdMessageEncoder {
public:
    void EncodePart(std::istream& source, std::ostream& destination) override;
};

class TIdMessageEncoderUUEBase : public TIdMessageEncoder {
public:
    void EncodePart(std::istream& source, std::ostream& destination) override;

protected:
    explicit TIdMessageEncoderUUEBase(plat::UuAlphabet codec) : codec_(codec) {}

private:
    plat::UuAlphabet codec_;
};

class TIdMessageEncoderUUE : public TIdMessageEncoderUUEBase {
public:
    TIdMessageEncoderUUE() : TIdMessageEncoderUUEBase(plat::UuAlphabet::Uue) {}
};

class TIdMessageEncoderXXE : public TIdMessageEncoderUUEBase {
public:
    TIdMessageEncoderXXE() : TIdMessageEncoderUUEBase(plat::UuAlphabet::Xxe) {}
};

// Opens the file for reading (others may go on reading and writing it), runs
// the encoder over it into the destination and closes it. A file that cannot
// be opened raises EFOpenError.
void EncodeFilePart(TIdMessageEncoder& encoder, const std::string& path, std::ostream& destination);
