#pragma once
// The "UUE" part-encoder entry: uuencoded attachments.
#include "protocol/IdMessageCoder.h"

class TIdMessageEncoderInfoUUE : public TIdMessageEncoderInfo {
public:
    std::unique_ptr<TIdMessageEncoder> CreateEncoder() const override
    {
        return std::make_unique<TIdMessageEncoderUUE>();
    }
};
