#pragma once
// The end of a worker's POP3 session.
class TIdPOP3;

// Says QUIT and reads the server's answer, then closes the socket. True only
// when the server answered +OK, which is when it has carried out the
// session's deletions; a session that ends any other way (time-out, broken
// or refused connection) has committed nothing.
bool EndPop3Session(TIdPOP3& client);
