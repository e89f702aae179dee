#pragma once
// The "MIME" part-encoder entry: base64 attachments, and the multipart
// content type of a message that has parts.
#include "protocol/IdMessageCoder.h"

class TIdMessageEncoderInfoMIME : public TIdMessageEncoderInfo {
public:
    std::unique_ptr<TIdMessageEncoder> CreateEncoder() const override;
    // By the part tallies: multipart/related for a related attachment, else
    // multipart/mixed for attachments, else multipart/alternative for text
    // parts; a message without parts keeps its content type.
    void PrepareMultipartHeaders(TIdMessage& message) const override;
};
