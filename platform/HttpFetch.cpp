/*
 * Runs one blocking GET on a libcurl handle made for that call and turns the end of the transfer
 * into an HttpResult. While curl_easy_perform runs, libcurl hands body pieces to OnBody, which
 * checks the status, then the size limit, and then calls the caller's sink. A refusal there
 * reaches HttpGet only as a general write error, so OnBody leaves the reason in the Transfer they
 * share. HttpGet reads those flags afterwards to choose the outcome.
 */
#include "platform/HttpFetch.h"

#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace plat {

namespace {

void GlobalInitOnce()
{
    // curl_global_init is not safe to race with another thread's first
    // easy handle on every libcurl build; do it once, whoever comes first.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
    CURL* curl = nullptr;
    const HttpSink* sink = nullptr;
    std::uint64_t max = 0;
    std::uint64_t bytes = 0;
    bool codeChecked = false;
    bool rejectedCode = false;
    bool tooLarge = false;
    bool stopped = false;
};

// Returning a number other than n makes libcurl abort the transfer, so a refusal returns 0 once
// its flag is set. The status is tested first, so an error page neither counts towards the size
// nor reaches the sink.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    if (!t.codeChecked) {
        // Only the final response's body comes here (bodies of redirects
        // that are followed are skipped by libcurl), so its status decides.
        long code = 0;
        curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
        t.codeChecked = true;
        t.rejectedCode = code < 200 || code > 299;
    }
    if (t.rejectedCode)
        return 0;
    // The piece that would cross the limit is dropped whole: with max 100, 90 bytes already passed
    // on and a piece of 20, 110 > 100 stops the transfer and the sink keeps its 90. Exactly max
    // bytes are accepted.
    if (t.max != 0 && t.bytes + n > t.max) {
        t.tooLarge = true;
        return 0;
    }
    if (n == 0)
        return 0;
    // Counted before the call, so bodyBytes includes a piece the sink refuses.
    t.bytes += n;
    if (!(*t.sink)(std::string_view(data, n))) {
        t.stopped = true;
        return 0;
    }
    return n;
}

struct CurlFree {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

} // namespace

HttpResult HttpGet(const std::string& url, const HttpRequestOptions& options, const HttpSink& sink)
{
    GlobalInitOnce();
    HttpResult result;
    std::unique_ptr<CURL, CurlFree> curl(curl_easy_init());
    if (!curl) {
        result.error = "curl_easy_init failed";
        return result;
    }
    curl_slist* list = nullptr;
    for (const char* h : {"Cache-Control: no-cache", "Pragma: no-cache"}) {
        curl_slist* next = curl_slist_append(list, h);
        if (!next) {
            // A failed append leaves the old list untouched and no owner holds it yet, so it is
            // freed by hand.
            curl_slist_free_all(list);
            result.error = "out of memory";
            return result;
        }
        list = next;
    }
    // libcurl keeps this pointer rather than a copy of the list, so the list must live until the
    // transfer is over.
    std::unique_ptr<curl_slist, SlistFree> headers(list);

    Transfer t;
    t.curl = curl.get();
    t.sink = &sink;
    t.max = options.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};

    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, options.maxRedirects);
    curl_easy_setopt(c, CURLOPT_USERAGENT, options.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, options.connectTimeoutMs);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, options.totalTimeoutMs);
    // Worker threads: no SIGALRM around name resolution.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!options.caFile.empty())
        curl_easy_setopt(c, CURLOPT_CAINFO, options.caFile.c_str());
    // Lets libcurl refuse at once when the announced length is too big; OnBody still has to count,
    // since a response may announce no length.
    if (options.maxBodyBytes != 0)
        curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.httpCode);
    result.bodyBytes = t.bytes;
    result.error = errorText[0] ? errorText : (rc == CURLE_OK ? "" : curl_easy_strerror(rc));

    // The flags come before the general cases because all three refusals in OnBody end with the
    // same error code, and a response code is already known by then; tested later, they would be
    // reported as Incomplete.
    if (rc == CURLE_OK) {
        result.outcome = result.httpCode >= 200 && result.httpCode <= 299 ? HttpOutcome::Complete
                                                                          : HttpOutcome::HttpError;
    } else if (t.rejectedCode) {
        result.outcome = HttpOutcome::HttpError;
    } else if (t.tooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
        result.outcome = HttpOutcome::TooLarge;
    } else if (t.stopped) {
        result.outcome = HttpOutcome::Stopped;
    } else if (rc == CURLE_TOO_MANY_REDIRECTS) {
        result.outcome = HttpOutcome::HttpError;
    } else if (result.httpCode == 0) {
        // Nothing came back: the URL, the connection or the TLS handshake.
        result.outcome = HttpOutcome::OpenFailed;
    } else {
        result.outcome = HttpOutcome::Incomplete;
    }
    return result;
}

} // namespace plat
