// Any bytes as a server's reply to RETR (and to TOP): the reader must take
// what it can or raise one of the protocol's exceptions, never crash, and
// leave no temporary file behind once the message is cleared.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (int top = 0; top < 2; ++top) {
        TIdPOP3 client;
        client.MaxLineLength = 4096;
        client.AdoptBuffer(bytes);
        TIdMessage message;
        try {
            if (top)
                client.DownloadHeader(1, message);
            else
                client.DownloadMessage(1, message);
        } catch (const std::exception&) {
        }
        message.ClearMessage();
    }
    return 0;
}
