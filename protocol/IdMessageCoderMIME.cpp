/*
 * Registers nothing itself but gives the "MIME" entry its behaviour: making the encoder and
 * choosing the message's multipart content type from its part tallies.
 */
#include "protocol/IdMessageCoderMIME.h"

#include "protocol/IdMessage.h"

std::unique_ptr<TIdMessageEncoder> TIdMessageEncoderInfoMIME::CreateEncoder() const
{
    return std::make_unique<TIdMessageEncoderMIME>();
}

void TIdMessageEncoderInfoMIME::PrepareMultipartHeaders(TIdMessage& message) const
{
    // The boundaries are the ones the body writer puts between the parts.
    const TIdMessageParts& parts = message.PartList;
    // The first tally above zero decides: 1 related part beside 2 attachments gives
    // multipart/related, and 0, 0 and 3 text parts give multipart/alternative.
    if (parts.RelatedPartTally > 0)
        message.ContentType = "multipart/related; type=\"multipart/alternative\"; "
                              "boundary=\"=_NextPart_2relrfksadvnqwdrkw3nerasdf\"";
    else if (parts.AttachmentTally > 0)
        message.ContentType = "multipart/mixed; boundary=\"=_NextPart_2rfkwdrksadvnqw3nerasdf\"";
    else if (parts.TextPartTally > 0)
        message.ContentType = "multipart/alternative; boundary=\"=_NextPart_2rfkwdrksadvnqw3nerasdf\"";
}
