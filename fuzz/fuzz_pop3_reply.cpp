// Any bytes as the replies of one POP3 session (and as SMTP-style multi-line
// replies): the reply parser and the commands that read their results from
// it must raise or return, never crash or loop.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "protocol/IdMessage.h"
#include "protocol/IdPOP3.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        TIdPOP3 c;
        c.MaxLineLength = 1024;
        c.AdoptBuffer(bytes);
        TIdMessage m;
        for (int step = 0; step < 8 && c.IsConnected(); ++step) {
            try {
                switch (step % 4) {
                case 0:
                    c.CountMessages();
                    break;
                case 1:
                    c.MailboxOctets();
                    break;
                case 2:
                    c.MessageOctets(step);
                    break;
                case 3:
                    m.ClearMessage();
                    c.DownloadHeader(step, m);
                    break;
                }
            } catch (const std::exception&) {
            }
        }
    }
    {
        TIdTCPConnection c;
        c.MaxLineLength = 1024;
        c.AdoptBuffer(bytes);
        for (int i = 0; i < 4; ++i) {
            try {
                c.ReceiveReply({250, 251});
            } catch (const std::exception&) {
            }
        }
    }
    return 0;
}
