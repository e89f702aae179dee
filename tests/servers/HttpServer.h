#pragma once
// Starts Python's http.server (under /usr/bin/python3) on 127.0.0.1 and a
// port of the system's choosing for one test, with routes the test sets:
// any status, a body sent in pieces with a pause between them, a cut-off body
// (more bytes announced than sent), and HTTPS with the test certificate in
// tests/data/http. Every request is recorded with its headers.
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "tests/servers/PythonChild.h"

namespace testsrv {

struct HttpRoute {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::string> pieces;   // body bytes, sent in this order
    int delayMs = 0;                   // before each piece
    // Content-Length to announce: -2 for the size of the pieces, -1 for none
    // (the body ends with the connection).
    long long length = -2;
};

struct HttpRequestSeen {
    std::string method;
    std::string path;   // as in the request line
    std::vector<std::pair<std::string, std::string>> headers;
    // The first header of that name (any letter case); empty when missing.
    std::string Header(const std::string& name) const;
};

class HttpServer {
public:
    explicit HttpServer(bool tls = false);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:PORT" + path (https with tls).
    std::string Url(const std::string& path) const;
    // The test certificate the TLS server presents (PEM).
    static std::string CertificateFile();

    // What the path answers from now on (takes effect at the next request).
    void Serve(const std::string& path, const HttpRoute& route);
    void ServeBody(const std::string& path, const std::string& body, int status = 200);

    std::vector<HttpRequestSeen> Requests() const;

private:
    bool tls_ = false;
    int port_ = 0;
    std::string dir_;
    PythonChild child_;
};

} // namespace testsrv
