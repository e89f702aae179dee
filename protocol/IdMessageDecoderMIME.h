#pragma once
// The MIME part decoder: parts that start at a boundary line, and bodies
// that are base64 or quoted-printable as a whole.
#include "protocol/IdMessageDecoder.h"

class TIdMessageDecoderMIME : public TIdMessageDecoder {
public:
    // A part that starts at a boundary line.
    explicit TIdMessageDecoderMIME(TIdMessage& owner);
    // A whole encoded body whose first line has already been read.
    TIdMessageDecoderMIME(TIdMessage& owner, std::string_view firstBodyLine);

    std::string FirstBodyLine;
    bool WholeBodyEncoded = false;
    std::string OwnBoundary;

    void ReadPartHeader() override;
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::ostream& output, bool& endFlag) override;
    // Sets PartKind and DecodedName from a content type and disposition.
    void PartKindFromHeaders(const std::string& contentType, const std::string& contentDisposition);
};

class TIdMessageDecoderInfoMIME : public TIdMessageDecoderInfo {
public:
    std::unique_ptr<TIdMessageDecoder> DetectPartStart(TIdMessage& message, std::string_view line) const override;
};
