#pragma once
// One HTTP(S) GET over libcurl, as the program's two web downloads need it:
// the user-agent word "tarlisk", no cached copy (Cache-Control and Pragma
// "no-cache"), the environment's proxy settings (http_proxy, https_proxy,
// no_proxy), redirects followed to a bounded depth and only to http or
// https, a connect and a total time limit, certificates checked.
//
// The body reaches the caller piece by piece as it arrives, and only when
// the response is a 2xx one: an error page is never handed on. Whether the
// body is whole is known only at the end, so a caller that stores it must
// keep what it got aside until the result says Complete.
//
// Any thread may call it; each call has its own connection.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace plat {

struct HttpRequestOptions {
    std::string userAgent = "tarlisk";
    long connectTimeoutMs = 15000;
    long totalTimeoutMs = 120000;
    long maxRedirects = 5;
    // A body longer than this stops the transfer with TooLarge; 0: no bound.
    std::uint64_t maxBodyBytes = 0;
    // A file of extra trusted certificates (PEM) instead of the system's
    // store; empty for the system's.
    std::string caFile;
};

enum class HttpOutcome {
    Complete,     // a 2xx response whose body arrived whole
    OpenFailed,   // bad URL, unsupported scheme, no connection, TLS refused
    HttpError,    // a response that is not 2xx (the final one after redirects)
    Incomplete,   // the body was cut off, or the transfer failed or timed out
    TooLarge,     // the body exceeded maxBodyBytes
    Stopped,      // the caller's sink asked to stop
};

struct HttpResult {
    HttpOutcome outcome = HttpOutcome::OpenFailed;
    long httpCode = 0;              // 0 when no response came
    std::uint64_t bodyBytes = 0;    // bytes handed to the sink
    std::string error;              // libcurl's text, for logs and tests
    bool Complete() const { return outcome == HttpOutcome::Complete; }
};

// The sink gets each piece of the body as it arrives; returning false stops
// the transfer.
using HttpSink = std::function<bool(std::string_view piece)>;

HttpResult HttpGet(const std::string& url, const HttpRequestOptions& options, const HttpSink& sink);

} // namespace plat
