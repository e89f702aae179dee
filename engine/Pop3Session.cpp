/*
 * Ends a POP3 session without letting an exception out, and sets the total time allowed for
 * reading one message.
 */
#include "engine/Pop3Session.h"

#include <algorithm>
#include <climits>
#include <memory>

#include "protocol/IdPOP3.h"

bool EndPop3Session(TIdPOP3& client)
{
    bool confirmed = false;
    try {
        if (client.IsConnected()) {
            client.SendCommand("QUIT", 1);
            confirmed = true;
        }
    } catch (...) {
    }
    // A separate try, so the socket is closed even when QUIT failed.
    try {
        client.DisconnectSocket();
    } catch (...) {
    }
    return confirmed;
}

void BoundMessageRead(TIdPOP3& client, std::int64_t size, bool headerOnly)
{
    if (client.ReadTimeout <= 0) {
        client.MaxReplyTime = 0;   // reads that may wait for ever have no bound either
        return;
    }
    std::int64_t reads = 6;
    // A whole message of 200000 bytes adds 3, giving 9 read limits.
    if (!headerOnly && size > 0)
        reads += size / 65536;
    client.MaxReplyTime = static_cast<int>(std::min<std::int64_t>(reads * client.ReadTimeout, INT_MAX));
}
