#pragma once
// What both workers do alike with their POP3 session: its end, and the
// bound of one message's read.
#include <cstdint>

class TIdPOP3;

// Says QUIT and reads the server's answer, then closes the socket. True only
// when the server answered +OK, which is when it has carried out the
// session's deletions; a session that ends any other way (time-out, broken
// or refused connection) has committed nothing.
bool EndPop3Session(TIdPOP3& client);

// Bounds the whole read of the next message, besides the wait for each
// piece of it: a server that trickles a message a byte at a time, each in
// time, would otherwise hold the worker for as long as it likes. The bound
// is six read limits for a header, and one more for every 64 KB of a whole
// message of that size: a link slower than that is no link.
void BoundMessageRead(TIdPOP3& client, std::int64_t size, bool headerOnly);
