#pragma once
// POP3 client (RFC 1939): USER/PASS login (APOP when asked), STAT, LIST,
// TOP n 0, RETR, DELE, RSET and QUIT, one command at a time, each after the
// previous reply has been read.
#include <cstdint>
#include <string>

#include "protocol/IdMessageClient.h"

class TIdPOP3 : public TIdMessageClient {
public:
    TIdPOP3();

    bool APOP = false;
    std::string Username;
    std::string Password;
    // How long CloseConnection waits for the reply to QUIT (ms), so that the
    // server has committed the deletions before the socket closes; a smaller
    // ReadTimeout wins.
    int QuitReplyTimeout = 3000;
    // The most a downloaded message keeps of its header block, and of any
    // one of its lines (bytes, line ends counted for the block): far beyond
    // any real header. What passes it is read through and left out, and the
    // message counts as cut (MessageCut()); the connection stays in step.
    std::size_t MaxHeaderSize = 4u << 20;

    // Connects, reads the greeting and logs in. Any failure closes the
    // connection before it is raised again.
    void OpenConnection(int timeoutMs = -1) override;
    // "QUIT" when connected, its reply awaited briefly, then the TCP close.
    void CloseConnection() override;
    // Maps "+OK" to 1 and "-ERR" to 2 (any letter case); anything else raises.
    int ReceiveReply(const std::vector<int>& acceptedCodes) override;

    int CountMessages();
    // Sum of the listed sizes; -1 on any failure (nothing raised).
    std::int64_t MailboxOctets();
    int MessageOctets(int messageNumber);
    // Sends "LIST n" now and leaves its reply to MessageOctets(n), so the
    // server answers while the caller is still busy with the message before.
    // Any other command reads that reply first: there is never more than one
    // command waiting for its reply. A failed send breaks the connection,
    // which the next command reports. Nothing is sent when that LIST is
    // already waiting for its reply.
    void ListAhead(int messageNumber);
    // With listAhead above 0, "LIST listAhead" goes out (as ListAhead) as
    // soon as the whole reply is in, before the header is parsed.
    bool DownloadHeader(int messageNumber, TIdMessage& message, int listAhead = 0);
    bool DownloadMessage(int messageNumber, TIdMessage& message);
    // True once the last download has read its message's header block whole
    // (and parsed it); a download that failed before has raw header lines at
    // most, and no parsed field.
    bool HeaderBlockRead() const { return headerRead_; }
    // True once the server has accepted the last download (+OK to TOP or
    // RETR): what failed after that failed inside the message.
    bool DownloadAnswered() const { return downloadAnswered_; }
    bool MarkDeleted(int messageNumber);
    bool UndoDeletes();

protected:
    void BeforeCommand() override;
    void HeaderLinesRead(const std::string& endLine) override;

private:
    // Reads the reply to the LIST sent ahead, if it is still unread.
    void ReadListAhead();
    // Reads the header block under its own bound.
    std::string ReadBoundedHeader(TIdMessage& message, const std::string& terminator);

    bool headerRead_ = false;
    bool downloadAnswered_ = false;
    int listAfterHeader_ = 0;      // the LIST to send once the header is in
    int listAhead_ = 0;            // the message whose LIST went ahead
    bool listAheadRead_ = false;   // its reply is in aheadReply_
    TIdRFCReply aheadReply_;
    std::string aheadFirstLine_;
};
