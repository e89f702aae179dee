#include "engine/Pop3Session.h"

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
    try {
        client.DisconnectSocket();
    } catch (...) {
    }
    return confirmed;
}
