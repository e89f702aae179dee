// Encoded words (the message model's and the engine's decoders), mail
// dates and header folding over arbitrary bytes: no crash, and the promises
// the rest of the program relies on hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/WinReg.h"
#include "protocol/IdCoderHeader.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdHeaderList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    const std::string decoded = DecodeEncodedWords(input);
    if (decoded.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        std::abort();   // a decoded value must never hold a line break or NUL

    // The engine's own decoder reads every word in any charset iconv knows.
    (void)DecodeHeaderWord(input);
    (void)DecodeHeaderWord("=?UTF-8?Q?" + input + "?= =?GB18030?B?" + input);
    (void)DecodeHeaderWord("x =?ISO-2022-JP?B?" + input + "?==?GB2312?Q?" + input);

    std::string rest = input;
    (void)ParseMailDate(rest);
    (void)ParseZoneOffset(input);
    (void)MailDateToLocal(input);

    const TByteSet none;
    const std::string encoded = EncodeWordsIfNeeded(input, none, 'B', "GB2312", TTransfer::bit8);
    (void)EncodeWordsIfNeeded(input, MailboxSpecials(), 'Q', "ISO-8859-1", TTransfer::bit8);
    (void)JisToShiftJis(input);
    (void)ShiftJisToJis(input);

    TIdHeaderList h;
    h.StoreValue("Subject", encoded);
    for (const std::string& line : h.Lines())
        if (line.empty() || line.find_first_not_of(" \t") == std::string::npos)
            std::abort();   // an empty line would end the header block
    (void)h.ValueOf("Subject");
    return 0;
}
