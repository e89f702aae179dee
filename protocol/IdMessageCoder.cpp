#include "protocol/IdMessageCoder.h"

#include <utility>
#include <vector>

#include "platform/ByteText.h"
#include "protocol/IdException.h"
#include "protocol/IdMessageCoderMIME.h"
#include "protocol/IdMessageCoderUUE.h"
#include "protocol/IdMessageCoderXXE.h"

namespace {

struct EncoderList {
    std::vector<std::pair<std::string, std::unique_ptr<TIdMessageEncoderInfo>>> entries;
};

// Made on first use, so that a message constructed before main (or in
// another unit's static initialiser) still finds the built-in entries; they
// are registered in the order the program has always used.
EncoderList& Registry()
{
    static EncoderList list = [] {
        EncoderList l;
        l.entries.emplace_back("UUE", std::make_unique<TIdMessageEncoderInfoUUE>());
        l.entries.emplace_back("XXE", std::make_unique<TIdMessageEncoderInfoXXE>());
        l.entries.emplace_back("MIME", std::make_unique<TIdMessageEncoderInfoMIME>());
        return l;
    }();
    return list;
}

} // namespace

void TIdMessageEncoderInfo::PrepareMultipartHeaders(TIdMessage&) const {}

void RegisterPartEncoder(const std::string& name, std::unique_ptr<TIdMessageEncoderInfo> entry)
{
    Registry().entries.emplace_back(name, std::move(entry));
}

TIdMessageEncoderInfo& FindPartEncoder(const std::string& name)
{
    for (auto& e : Registry().entries)
        if (plat::SameText(e.first, name))
            return *e.second;
    throw EIdException("Message encoder not found: " + name);
}
