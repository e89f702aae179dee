#pragma once
// The decoder of uuencoded and xxencoded blocks ("begin 644 name" ... "end")
// inside a plain body.
#include "protocol/IdMessageDecoder.h"

class TIdMessageDecoderUUE : public TIdMessageDecoder {
public:
    using TIdMessageDecoder::TIdMessageDecoder;
    std::unique_ptr<TIdMessageDecoder> ReadPartBody(std::ostream& output, bool& endFlag) override;
};

class TIdMessageDecoderInfoUUE : public TIdMessageDecoderInfo {
public:
    std::unique_ptr<TIdMessageDecoder> DetectPartStart(TIdMessage& message, std::string_view line) const override;
};
