#pragma once
// Helpers shared by the reader and POP3 tests: the model as one comparable
// text, fixture bytes, and a message as a POP3 server sends it.
#include <fstream>
#include <sstream>
#include <string>

#include "protocol/IdMessage.h"

namespace testmsg {

inline std::string Crlf(const std::string& lfText)
{
    std::string out;
    for (char c : lfText) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

inline std::string FileBytes(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Everything of the model the reader fills, as one text to compare.
inline std::string Dump(const TIdMessage& m)
{
    std::ostringstream o;
    o << "headers:" << m.RawHeaders.Count() << "\n";
    for (const auto& l : m.RawHeaders)
        o << " h|" << l << "\n";
    for (const auto& l : m.Body)
        o << " b|" << l << "\n";
    for (int i = 0; i < m.PartList.Count(); ++i) {
        TIdMessagePart* p = m.PartList.PartAt(i);
        o << "part " << p->ClassName() << " ct=" << p->ContentType() << " te=" << p->ContentTransfer()
          << " cd=" << p->PartDisposition() << "\n";
        if (auto* t = dynamic_cast<TIdText*>(p))
            for (const auto& l : t->TextLines)
                o << "  t|" << l << "\n";
        if (auto* a = dynamic_cast<TIdAttachment*>(p))
            o << "  name=" << a->AttachName << " owns=" << a->OwnsSavedFile << " bytes=" << FileBytes(a->SavedPath)
              << "\n";
    }
    o << "boundaries:" << m.BoundaryStack.Count() << "\n";
    return o.str();
}


inline std::string Fixture(const std::string& name)
{
    return FileBytes(std::string(QR_TEST_DATA) + "/protocol/messages/" + name);
}

// The message as a POP3 server sends it: CR LF line ends, dot-stuffed, and
// the end line.
inline std::string AsRetr(const std::string& message)
{
    std::istringstream in(message);
    std::string line, out;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '.')
            line.insert(0, ".");
        out += line + "\r\n";
    }
    return out + ".\r\n";
}


} // namespace testmsg
