/*
 * Keeps the registry of decoder kinds and the defaults they build on. A kind that overrides
 * nothing detects no part, and a decoder that overrides nothing reads no body and names no next
 * part, which ends the reader's loop over parts.
 */
#include "protocol/IdMessageDecoder.h"

#include "platform/ByteText.h"
#include "protocol/IdMessageDecoderMIME.h"
#include "protocol/IdMessageDecoderUUE.h"

std::string TIdMessageDecoder::PartHeaderValue(const std::string& name) const
{
    for (const std::string& entry : PartHeaderLines) {
        // Only the first "=" separates, so "Content-Type=text/plain; charset=x" yields
        // "text/plain; charset=x" with the later "=" intact.
        std::size_t eq = entry.find('=');
        if (eq != std::string::npos && plat::SameText(std::string_view(entry).substr(0, eq), name))
            return entry.substr(eq + 1);
    }
    return std::string();
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoder::ReadPartBody(std::ostream&, bool&)
{
    return nullptr;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageDecoderInfo::DetectPartStart(TIdMessage&, std::string_view) const
{
    return nullptr;
}

TIdMessageDecoderList::TIdMessageDecoderList()
{
    // The start-up registrations, in their order: the reader asks "UUE"
    // before "MIME".
    entries_.push_back({"UUE", std::make_unique<TIdMessageDecoderInfoUUE>()});
    entries_.push_back({"MIME", std::make_unique<TIdMessageDecoderInfoMIME>()});
}

TIdMessageDecoderList& TIdMessageDecoderList::Instance()
{
    // Built on the first call, constructor included, so the built-in kinds stand ahead of whatever
    // Register appends.
    static TIdMessageDecoderList list;
    return list;
}

void TIdMessageDecoderList::Register(const std::string& name, std::unique_ptr<TIdMessageDecoderInfo> info)
{
    entries_.push_back({name, std::move(info)});
}

void RegisterPartDecoder(const std::string& name, std::unique_ptr<TIdMessageDecoderInfo> info)
{
    TIdMessageDecoderList::Instance().Register(name, std::move(info));
}
