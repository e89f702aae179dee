#pragma once
// The "XXE" part-encoder entry: xxencoded attachments.
#include "protocol/IdMessageCoder.h"

class TIdMessageEncoderInfoXXE : public TIdMessageEncoderInfo {
public:
    std::unique_ptr<TIdMessageEncoder> CreateEncoder() const override
    {
        return std::make_unique<TIdMessageEncoderXXE>();
    }
};
