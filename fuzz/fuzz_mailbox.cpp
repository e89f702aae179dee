// Mailbox lists and single mailboxes over arbitrary bytes: parsing may
// refuse with its own error, nothing else.
#include <cstddef>
#include <cstdint>
#include <string>

#include "protocol/IdEMailAddress.h"

// Each run tries the same bytes as a list and as a single mailbox, and renders both results even
// when parsing has thrown, so the encoders must also cope with whatever a refused parse leaves.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    TIdEMailAddressList list;
    try {
        list.ParseAddressList(input);
    } catch (const EIdEmailParseError&) {
    }
    for (int i = 0; i < list.Count(); ++i) {
        TIdEMailAddressItem* item = list.AddressAt(i);
        (void)item->Text();
        (void)EncodeMailbox(*item, 'B', TTransfer::bit8, "GB2312");
    }
    (void)EncodeMailboxList(list, 'Q', TTransfer::bit8, "ISO-8859-1");

    // A separate item, so that nothing left from the list can influence this parse.
    TIdEMailAddressItem one;
    try {
        one.SetText(input);
    } catch (const EIdEmailParseError&) {
    }
    (void)one.Text();
    (void)one.RenderAddress();
    (void)StripSetChars("\\@\"", input);
    return 0;
}
