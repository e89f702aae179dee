#include "protocol/IdMessageClient.h"

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/ByteText.h"
#include "protocol/IdGlobal.h"
#include "protocol/IdMessage.h"
#include "protocol/IdMessageDecoder.h"

TIdMessageClient::TIdMessageClient() = default;
TIdMessageClient::~TIdMessageClient() = default;

std::string TIdMessageClient::ReadMessageLine()
{
    std::string line = ReceiveLine();
    if (line.size() == 1 && line[0] == '.')
        endRead_ = true;
    return line;
}

void TIdMessageClient::SkipToMessageEnd()
{
    if (endRead_ || Broken())
        return;
    try {
        while (ReadMessageLine() != ".") {
        }
    } catch (...) {
        // The transport failed on the way; it has closed the connection.
    }
}

std::string TIdMessageClient::ReadHeaderBlock(TIdMessage& message, const std::string& terminator)
{
    FireWorkBegin();
    std::string line;
    try {
        for (;;) {
            line = ReadMessageLine();
            if (line == terminator || (terminator.empty() && line == "."))
                break;
            if (!line.empty())
                message.RawHeaders.Add(line);
        }
        HeaderLinesRead(line);
        message.ParseHeaderFields();
    } catch (...) {
        FireWorkEnd();
        throw;
    }
    FireWorkEnd();
    return line;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::FindPartDecoder(TIdMessage& message, const std::string& line)
{
    for (const auto& entry : TIdMessageDecoderList::Instance().Entries())
        if (auto d = entry.Info->DetectPartStart(message, line))
            return d;
    return nullptr;
}

void TIdMessageClient::ReadBodyBlock(TIdMessage& message, const std::string& delimiter)
{
    if (message.NoDecode) {
        CaptureLines(message.Body, delimiter);
        if (delimiter == ".")
            endRead_ = true;
        return;
    }
    FireWorkBegin();
    try {
        bool endFlag = false;
        for (;;) {
            std::string line = ReadMessageLine();
            if (line == delimiter)
                break;
            std::unique_ptr<TIdMessageDecoder> d = FindPartDecoder(message, line);
            if (!d) {
                if (line.size() >= 2 && line[0] == '.' && line[1] == '.')
                    line.erase(0, 1);
                message.Body.push_back(std::move(line));
            }
            while (d) {
                d->SourceStream = std::make_unique<TIdTCPStream>(*this, &endRead_);
                d->ReadPartHeader();
                switch (d->PartKind) {
                case UnknownPart:
                    throw EIdException("Unknown Message Part Type.");
                case TextPart:
                    d = StoreTextPart(message, std::move(d), endFlag);
                    break;
                case FilePart:
                    d = StoreAttachment(message, std::move(d), endFlag);
                    break;
                }
            }
            if (endFlag)
                break;
        }
    } catch (...) {
        FireWorkEnd();
        throw;
    }
    FireWorkEnd();
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreTextPart(TIdMessage& message,
                                                                   std::unique_ptr<TIdMessageDecoder> d,
                                                                   bool& endFlag)
{
    std::ostringstream text;
    std::unique_ptr<TIdMessageDecoder> next = d->ReadPartBody(text, endFlag);
    auto* part = new TIdText(&message.PartList);
    part->SetContentType(d->PartHeaderValue("Content-Type"));
    part->SetContentTransfer(d->PartHeaderValue("Content-Transfer-Encoding"));
    part->TextLines = plat::SplitLines(text.str());
    return next;
}

std::unique_ptr<TIdMessageDecoder> TIdMessageClient::StoreAttachment(TIdMessage& message,
                                                                     std::unique_ptr<TIdMessageDecoder> d,
                                                                     bool& endFlag)
{
    const std::string path = NewTempFile();
    std::unique_ptr<TIdMessageDecoder> next;
    {
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        try {
            if (!file)
                throw EIdException("Cannot open file \"" + path + "\".");
            next = d->ReadPartBody(file, endFlag);
            file.close();
            if (file.fail())
                throw EIdException("Stream write error");
        } catch (...) {
            // Nothing will own a half-decoded file: it goes at once.
            file.close();
            std::remove(path.c_str());
            throw;
        }
    }
    auto* part = new TIdAttachment(&message.PartList, std::string());
    part->SetContentType(d->PartHeaderValue("Content-Type"));
    part->SetContentTransfer(d->PartHeaderValue("Content-Transfer-Encoding"));
    part->StorePartDisposition(d->PartHeaderValue("Content-Disposition"));
    part->AttachName = d->DecodedName;
    part->SavedPath = path;
    part->OwnsSavedFile = true;
    return next;
}
