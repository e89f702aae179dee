#pragma once
// The process-wide registry of part encoders: each named entry creates the
// encoder that writes a message's attachments and may set the message's
// multipart content type before its header block is built. The entries
// "UUE", "XXE" and "MIME" are in it before the first message can exist, also
// for a message made during static initialisation.
#include <memory>
#include <string>

#include "protocol/IdMessageEncoders.h"

class TIdMessage;

class TIdMessageEncoderInfo {
public:
    TIdMessageEncoderInfo() = default;
    virtual ~TIdMessageEncoderInfo() = default;
    TIdMessageEncoderInfo(const TIdMessageEncoderInfo&) = delete;
    TIdMessageEncoderInfo& operator=(const TIdMessageEncoderInfo&) = delete;

    // A new encoder of the entry's class.
    virtual std::unique_ptr<TIdMessageEncoder> CreateEncoder() const = 0;
    // The entry's hook on the message's ContentType; nothing by default.
    virtual void PrepareMultipartHeaders(TIdMessage& message) const;
};

// Appends the entry under the name; the registry owns it from then on.
void RegisterPartEncoder(const std::string& name, std::unique_ptr<TIdMessageEncoderInfo> entry);
// The entry whose name equals name without regard to letter case; raises
// EIdException "Message encoder not found: <name>" for any other name.
TIdMessageEncoderInfo& FindPartEncoder(const std::string& name);
