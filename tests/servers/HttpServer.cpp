/*
 * Runs a Python HTTP server as a child and talks to it through a temporary folder. Serve() writes
 * one JSON file for each path under routes, and Requests() reads the whole of requests.txt again
 * at each call. The folder and the empty request file are made before the child starts, and the
 * destructor stops the child before it deletes them. Paths, body pieces and recorded fields travel
 * as hex, so bytes such as tabs, line ends and slashes cannot upset the file formats.
 */
#include "tests/servers/HttpServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace testsrv {

namespace {

std::string Hex(const std::string& bytes)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The unsigned type matters: with a signed char, bytes from 0x80 up would give a negative
    // index. Byte 0xE9 becomes "e9".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

std::string Unhex(const std::string& h)
{
    std::string out;
    out.reserve(h.size() / 2);
    // Takes whole pairs only, so a single digit left at the end is dropped. std::stoi throws when
    // a pair does not start with a hex digit.
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

// A JSON string of ASCII text (header names and values of the tests).
std::string JsonText(const std::string& s)
{
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\')
            out.push_back('\\');
        out.push_back(c);
    }
    return out + "\"";
}

bool SameFolded(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds ASCII letters only and does not depend on the locale: 'A' is 65, and 65 + 32 is
        // 97, 'a'.
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (low(a[i]) != low(b[i]))
            return false;
    }
    return true;
}

} // namespace

std::string HttpRequestSeen::Header(const std::string& name) const
{
    for (const auto& [k, v] : headers)
        if (SameFolded(k, name))
            return v;
    return {};
}

std::string HttpServer::CertificateFile() { return std::string(QR_TEST_DATA) + "/http/localhost.pem"; }

HttpServer::HttpServer(bool tls) : tls_(tls)
{
    char tmpl[] = "/tmp/qr-http-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so tmpl must be a writable array and not a
    // pointer to a literal.
    if (!::mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    std::filesystem::create_directories(dir_ + "/routes");
    std::ofstream(dir_ + "/requests.txt").close();
    const std::string script = std::string(QR_TEST_SERVERS) + "/http_server.py";
    const std::string cert = CertificateFile();
    const std::string key = std::string(QR_TEST_DATA) + "/http/localhost.key";
    const std::string log = dir_ + "/server.log";

    std::vector<std::string> args{script, dir_};
    if (tls) {
        args.push_back(cert);
        args.push_back(key);
    }
    std::string ready;
    if (child_.Start(args, log, ready)) {
        // The child's READY line carries the port it got.
        port_ = std::atoi(ready.c_str());
        return;
    }
    // The log lies inside dir_, so it is read before the folder goes. The destructor does not run
    // when a constructor throws, so the folder is removed here.
    const std::string why = ReadLogFile(log);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    throw std::runtime_error("http.server did not start: " + why);
}

HttpServer::~HttpServer()
{
    child_.Stop();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string HttpServer::Url(const std::string& path) const
{
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

// The hex of the path is the file name, so a slash makes no subfolder: "/a" is stored as
// "2f61.json". Serving the same path again replaces its file.
void HttpServer::Serve(const std::string& path, const HttpRoute& route)
{
    std::ostringstream j;
    j << "{\"status\": " << route.status << ", \"headers\": [";
    for (std::size_t i = 0; i < route.headers.size(); ++i)
        j << (i ? ", " : "") << "[" << JsonText(route.headers[i].first) << ", " << JsonText(route.headers[i].second)
          << "]";
    j << "], \"pieces\": [";
    for (std::size_t i = 0; i < route.pieces.size(); ++i)
        j << (i ? ", " : "") << "\"" << Hex(route.pieces[i]) << "\"";
    j << "], \"delay_ms\": " << route.delayMs << ", \"length\": ";
    // Only -2 becomes null; -1 and real lengths are written as numbers.
    if (route.length == -2)
        j << "null";
    else
        j << route.length;
    j << "}";
    // Renamed into place, so a request never reads half a route.
    const std::string file = dir_ + "/routes/" + Hex(path) + ".json";
    const std::string tmp = file + ".new";
    {
        // The inner block closes the stream, and so flushes it, before the rename below.
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << j.str();
    }
    std::filesystem::rename(tmp, file);
}

void HttpServer::ServeBody(const std::string& path, const std::string& body, int status)
{
    HttpRoute r;
    r.status = status;
    r.pieces = {body};
    Serve(path, r);
}

std::vector<HttpRequestSeen> HttpServer::Requests() const
{
    std::vector<HttpRequestSeen> out;
    std::ifstream f(dir_ + "/requests.txt");
    std::string line;
    // Each line holds hex fields parted by tabs: method, path, then one field for each header.
    // "474554", a tab and "2f" give GET and "/".
    while (std::getline(f, line)) {
        if (line.empty())
            continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t p = line.find('\t', start);
            fields.push_back(Unhex(line.substr(start, p == std::string::npos ? std::string::npos : p - start)));
            if (p == std::string::npos)
                break;
            start = p + 1;
        }
        HttpRequestSeen r;
        // Always present, as the loop above adds a field before it looks for the end.
        r.method = fields[0];
        if (fields.size() > 1)
            r.path = fields[1];
        for (std::size_t i = 2; i < fields.size(); ++i) {
            // Splits at the first ": " only, so "X: a: b" gives the name "X" and the value "a: b".
            const std::size_t colon = fields[i].find(": ");
            if (colon == std::string::npos)
                r.headers.emplace_back(fields[i], "");
            else
                r.headers.emplace_back(fields[i].substr(0, colon), fields[i].substr(colon + 2));
        }
        out.push_back(std::move(r));
    }
    return out;
}

} // namespace testsrv
