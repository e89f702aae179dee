#include "protocol/IdPOP3.h"

#include <limits>

#include "platform/ByteText.h"
#include "platform/Md5.h"

namespace {

std::string Num(int n)
{
    return std::to_string(n);
}

} // namespace

TIdPOP3::TIdPOP3()
{
    Port = 110;
}

int TIdPOP3::ReceiveReply(const std::vector<int>& acceptedCodes)
{
    ReadReplyLines();
    if (plat::SameText(LastReply.TextCode(), "+OK")) {
        LastReply.SetNumericCode(1);
    } else if (plat::SameText(LastReply.TextCode(), "-ERR")) {
        LastReply.SetNumericCode(2);
    } else {
        // Whatever the server meant, this line answered no command we know
        // of: nothing more read here can be trusted to belong to the next.
        std::string line = rawFirstLine_;
        MarkBroken();
        throw EIdException("Unrecognized POP3 Response Header:\n\"" + LastReply.TextWithLineEnds() + "\"", line);
    }
    return CheckReplyCode(acceptedCodes);
}

void TIdPOP3::OpenConnection(int timeoutMs)
{
    listAhead_ = 0;
    TIdMessageClient::OpenConnection(timeoutMs);
    try {
        ReceiveReply({1});
        if (APOP) {
            const std::string greeting = LastReply.Text().empty() ? std::string() : LastReply.Text().front();
            std::size_t open = greeting.find('<');
            std::size_t close = open == std::string::npos ? open : greeting.find('>', open);
            if (close == std::string::npos)
                throw EIdException("Server do not support APOP (no timestamp)");
            const std::string stamp = greeting.substr(open, close - open + 1);
            SendCommand("APOP " + Username + " " + plat::Md5Hex(stamp + Password), 1);
        } else {
            SendCommand("USER " + Username, 1);
            SendCommand("PASS " + Password, 1);
        }
    } catch (...) {
        try {
            CloseConnection();
        } catch (...) {
            // The login failure is the one to report.
        }
        throw;
    }
}

void TIdPOP3::CloseConnection()
{
    std::exception_ptr sendFailure;
    try {
        BeforeCommand();
    } catch (...) {
        // The connection broke; there is nobody to say goodbye to.
    }
    if (IsConnected()) {
        try {
            WriteLine("QUIT");
            int wait = QuitReplyTimeout;
            if (ReadTimeout > 0 && ReadTimeout < wait)
                wait = ReadTimeout;
            try {
                // The server commits its deletions before it answers; a
                // server too slow to answer is not an error.
                while (plat::Trim(ReceiveLine(wait)).empty()) {
                }
            } catch (const EIdException&) {
            }
        } catch (...) {
            sendFailure = std::current_exception();
        }
    }
    DisconnectSocket();
    if (sendFailure)
        std::rethrow_exception(sendFailure);
}

int TIdPOP3::CountMessages()
{
    SendCommand("STAT", 1);
    const std::string text = LastReply.Text().empty() ? std::string() : LastReply.Text().front();
    if (text.empty())
        return 0;
    std::size_t blank = text.find(' ');
    return plat::StrToInt(blank == std::string::npos ? std::string() : text.substr(0, blank));
}

std::int64_t TIdPOP3::MailboxOctets()
{
    try {
        SendCommand("LIST", 1);
        std::int64_t sum = 0;
        for (;;) {
            std::string line = ReceiveLine();
            if (line == ".")
                return sum;
            if (line.empty()) {
                // The listing stopped short of its end line: the rest would
                // be taken for the next command's reply.
                MarkBroken();
                return sum;
            }
            std::size_t blank = line.find(' ');
            const std::int64_t size = plat::StrToInt64Def(blank == std::string::npos ? line : line.substr(blank + 1), 0);
            // Sizes no mailbox has would wrap the sum round to a small or
            // negative total: it stops at the limit instead.
            if (__builtin_add_overflow(sum, size, &sum))
                sum = size < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
    } catch (...) {
        return -1;
    }
}

void TIdPOP3::ListAhead(int messageNumber)
{
    if (messageNumber != 0 && messageNumber == listAhead_)
        return;
    try {
        BeforeCommand();
    } catch (...) {
        return;   // the connection is broken; the next command says so
    }
    try {
        tcp_.StartReply();
        WriteLine("LIST " + Num(messageNumber));
        listAhead_ = messageNumber;
        listAheadRead_ = false;
    } catch (...) {
        // Not connected, or part of the line may have gone out: nothing
        // read later could be matched to its command.
        MarkBroken();
    }
}

void TIdPOP3::ReadListAhead()
{
    if (listAhead_ == 0 || listAheadRead_)
        return;
    try {
        ReceiveReply({});
    } catch (...) {
        listAhead_ = 0;
        throw;
    }
    aheadReply_ = LastReply;
    aheadFirstLine_ = rawFirstLine_;
    listAheadRead_ = true;
}

void TIdPOP3::BeforeCommand()
{
    // The reply is kept for MessageOctets: a size stays what it was across
    // the commands of one session, save for a deleted message's.
    ReadListAhead();
}

int TIdPOP3::MessageOctets(int messageNumber)
{
    const bool wentAhead = messageNumber != 0 && messageNumber == listAhead_;
    ReadListAhead();
    listAhead_ = 0;
    if (wentAhead) {
        LastReply = aheadReply_;
        rawFirstLine_ = aheadFirstLine_;
        CheckReplyCode({1});
    } else {
        SendCommand("LIST " + Num(messageNumber), 1);
    }
    const std::string text = LastReply.Text().empty() ? std::string() : LastReply.Text().front();
    if (text.empty())
        return -1;
    std::size_t blank = text.find(' ');
    return plat::StrToIntDef(blank == std::string::npos ? text : text.substr(blank + 1), -1);
}

std::string TIdPOP3::ReadBoundedHeader(TIdMessage& message, const std::string& terminator)
{
    std::string end = ReadHeaderBlock(message, terminator);
    headerRead_ = true;
    return end;
}

bool TIdPOP3::DownloadHeader(int messageNumber, TIdMessage& message, int listAhead)
{
    headerRead_ = downloadAnswered_ = false;
    ForgetMessageCut();
    SendCommand("TOP " + Num(messageNumber) + " 0", 1);
    downloadAnswered_ = true;
    BeginMessage(MaxHeaderSize);
    listAfterHeader_ = listAhead;
    try {
        ReadBoundedHeader(message, ".");
    } catch (...) {
        listAfterHeader_ = 0;
        SkipToMessageEnd();
        EndMessage();
        throw;
    }
    listAfterHeader_ = 0;
    EndMessage();
    return true;
}

void TIdPOP3::HeaderLinesRead(const std::string& endLine)
{
    // Only a reply read to its end leaves the line free for the next command.
    const int next = listAfterHeader_;
    listAfterHeader_ = 0;
    if (next > 0 && endLine == "." && MessageEndRead())
        ListAhead(next);
}

bool TIdPOP3::DownloadMessage(int messageNumber, TIdMessage& message)
{
    headerRead_ = downloadAnswered_ = false;
    ForgetMessageCut();
    SendCommand("RETR " + Num(messageNumber), -1);
    if (LastReply.NumericCode() != 1)
        return false;
    downloadAnswered_ = true;
    BeginMessage(MaxHeaderSize);
    try {
        if (ReadBoundedHeader(message, "").empty())
            ReadBodyBlock(message, ".");
    } catch (...) {
        SkipToMessageEnd();
        EndMessage();
        throw;
    }
    EndMessage();
    return LastReply.NumericCode() == 1;
}

bool TIdPOP3::MarkDeleted(int messageNumber)
{
    SendCommand("DELE " + Num(messageNumber), 1);
    if (messageNumber == listAhead_)
        listAhead_ = 0;
    return LastReply.NumericCode() == 1;
}

bool TIdPOP3::UndoDeletes()
{
    SendCommand("RSET", 1);
    return LastReply.NumericCode() == 1;
}
