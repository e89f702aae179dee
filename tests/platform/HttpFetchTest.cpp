// The HTTP fetch against Python's http.server on 127.0.0.1: what it sends,
// what it hands on, and every way a download can fail.
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpFetch.h"
#include "tests/servers/HttpServer.h"
#include "tests/servers/SmtpServer.h"

using plat::HttpOutcome;

namespace {

// One download as its caller sees it: the final result, the body joined from the pieces, and how
// often the sink was called.
struct Fetched {
    plat::HttpResult result;
    std::string body;
    int pieces = 0;
};

// Runs one request with a sink that takes everything, so a download that ends early here does so
// because of the server, the options or the address.
Fetched Fetch(const std::string& url, plat::HttpRequestOptions options = {})
{
    Fetched f;
    f.result = plat::HttpGet(url, options, [&](std::string_view piece) {
        f.body.append(piece);
        ++f.pieces;
        return true;
    });
    return f;
}

// Sets or removes an environment variable for one scope.
class EnvScope {
public:
    // The variable's name is kept as a pointer, so it has to outlive the object; string literals
    // do.
    EnvScope(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~EnvScope()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char* name_;
    // Empty when the variable was not set, which tells the destructor to remove it rather than set
    // it to an empty text.
    std::optional<std::string> old_;
};

} // namespace

TEST(HttpFetch, SendsTheAgentAndAsksForAFreshCopyAndHandsOnEveryPiece)
{
    testsrv::HttpServer server;
    testsrv::HttpRoute route;
    // Three pieces with pauses of 60 ms between them make it likely that the client sees the body
    // in parts.
    route.pieces = {"[Title]\r\n", "spam=\r\n", "[Mail]\r\nx@y\r\n"};
    route.delayMs = 60;
    server.Serve("/lib.upd", route);

    const Fetched f = Fetch(server.Url("/lib.upd"));
    EXPECT_EQ(f.result.outcome, HttpOutcome::Complete) << f.result.error;
    EXPECT_EQ(f.result.httpCode, 200);
    EXPECT_EQ(f.body, "[Title]\r\nspam=\r\n[Mail]\r\nx@y\r\n");
    // The reported byte count must agree with what the sink really received.
    EXPECT_EQ(f.result.bodyBytes, f.body.size());
    // Two rather than three, because the transport may join neighbouring pieces.
    EXPECT_GE(f.pieces, 2) << "the pauses should have split the body";

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/lib.upd");
    EXPECT_EQ(requests[0].Header("User-Agent"), "tarlisk");
    EXPECT_EQ(requests[0].Header("Cache-Control"), "no-cache");
    EXPECT_EQ(requests[0].Header("Pragma"), "no-cache");
}

TEST(HttpFetch, AnEmptyBodyIsComplete)
{
    testsrv::HttpServer server;
    server.ServeBody("/empty", "");
    const Fetched f = Fetch(server.Url("/empty"));
    EXPECT_EQ(f.result.outcome, HttpOutcome::Complete) << f.result.error;
    // The sink is not called at all when there is nothing to hand on.
    EXPECT_EQ(f.pieces, 0);
}

TEST(HttpFetch, FailuresAreToldApartAndAnErrorPageIsNeverHandedOn)
{
    testsrv::HttpServer server;
    server.ServeBody("/gone", "<html>Not here</html>", 404);
    server.ServeBody("/broken", "<html>Server error</html>", 500);
    testsrv::HttpRoute cut;
    cut.pieces = {std::string(40, 'a')};
    // Announces 100 bytes while only 40 are sent. The 40 have reached the sink before the
    // shortfall is known, so the outcome is Incomplete with a body.
    cut.length = 100;
    server.Serve("/cut", cut);
    server.ServeBody("/big", std::string(2000, 'b'));
    testsrv::HttpRoute bigUnannounced;
    // With no length announced, the limit of 1000 is crossed only in the second piece, at 1400
    // bytes. Whether the first 700 were handed on by then depends on how the data arrives.
    bigUnannounced.pieces = {std::string(700, 'c'), std::string(700, 'c')};
    bigUnannounced.length = -1;
    server.Serve("/big-unannounced", bigUnannounced);
    testsrv::HttpRoute closeDelimited;
    closeDelimited.pieces = {"whole ", "body"};
    // Without a length the closing of the connection marks the end, so this body counts as whole
    // and not as cut off.
    closeDelimited.length = -1;
    server.Serve("/close-delimited", closeDelimited);

    // A port on which nothing listens, so the connection is refused.
    const int downPort = testsrv::FreeLocalPort();
    struct Case {
        std::string url;
        HttpOutcome outcome;
        std::optional<bool> bodyHandedOn;   // unset: either, by how the pieces arrive
    };
    const std::vector<Case> cases = {
        {server.Url("/gone"), HttpOutcome::HttpError, false},
        {server.Url("/broken"), HttpOutcome::HttpError, false},
        {server.Url("/no-route"), HttpOutcome::HttpError, false},
        {server.Url("/cut"), HttpOutcome::Incomplete, true},
        {server.Url("/big"), HttpOutcome::TooLarge, false},
        {server.Url("/big-unannounced"), HttpOutcome::TooLarge, std::nullopt},
        {server.Url("/close-delimited"), HttpOutcome::Complete, true},
        {"http://127.0.0.1:" + std::to_string(downPort) + "/x", HttpOutcome::OpenFailed, false},
        {"file:///etc/hostname", HttpOutcome::OpenFailed, false},
        {"ftp://127.0.0.1/x", HttpOutcome::OpenFailed, false},
        {"http://", HttpOutcome::OpenFailed, false},
        {"", HttpOutcome::OpenFailed, false},
    };
    plat::HttpRequestOptions options;
    // Applies to every case. The 2000 bytes of /big are refused before any reach the sink.
    options.maxBodyBytes = 1000;
    for (const auto& c : cases) {
        // Adds the address to every failure reported inside this pass of the loop.
        SCOPED_TRACE(c.url);
        const Fetched f = Fetch(c.url, options);
        EXPECT_EQ(f.result.outcome, c.outcome) << f.result.error;
        if (c.bodyHandedOn) {
            EXPECT_EQ(!f.body.empty(), *c.bodyHandedOn);
        }
        // Whatever the outcome, the sink must not receive more than the limit.
        EXPECT_LE(f.body.size(), 1000u);
    }
}

TEST(HttpFetch, FollowsRedirectsOnlyToABoundedDepthAndOnlyToTheWeb)
{
    testsrv::HttpServer server;
    testsrv::HttpRoute toB;
    toB.status = 302;
    toB.headers = {{"Location", "/b"}};
    server.Serve("/a", toB);
    server.ServeBody("/b", "at b");
    testsrv::HttpRoute loop;
    loop.status = 301;
    loop.headers = {{"Location", "/loop"}};
    server.Serve("/loop", loop);
    testsrv::HttpRoute toFile;
    toFile.status = 302;
    // The redirect leaves the web for a local file. It must fail even though the first address was
    // an ordinary one.
    toFile.headers = {{"Location", "file:///etc/hostname"}};
    server.Serve("/to-file", toFile);

    Fetched f = Fetch(server.Url("/a"));
    EXPECT_EQ(f.result.outcome, HttpOutcome::Complete) << f.result.error;
    EXPECT_EQ(f.body, "at b");

    plat::HttpRequestOptions options;
    options.maxRedirects = 3;
    // The server has already logged the requests for /a and /b, so the loop's own requests are
    // counted from here.
    const std::size_t before = server.Requests().size();
    f = Fetch(server.Url("/loop"), options);
    EXPECT_NE(f.result.outcome, HttpOutcome::Complete);
    EXPECT_TRUE(f.body.empty());
    // maxRedirects counts the hops after the first request: 1 + 3 = 4.
    EXPECT_EQ(server.Requests().size() - before, 4u) << "the first request and three redirects";

    f = Fetch(server.Url("/to-file"));
    EXPECT_NE(f.result.outcome, HttpOutcome::Complete);
    EXPECT_TRUE(f.body.empty());
}

TEST(HttpFetch, HttpsChecksTheCertificate)
{
    testsrv::HttpServer server(/*tls=*/true);
    server.ServeBody("/v.txt", "2.5-2.5 beta");

    // No CA file is given, so the test server's certificate has no trusted issuer and the
    // connection fails before any body arrives.
    Fetched f = Fetch(server.Url("/v.txt"));
    EXPECT_EQ(f.result.outcome, HttpOutcome::OpenFailed) << "a certificate nobody vouches for is refused";
    EXPECT_TRUE(f.body.empty());

    plat::HttpRequestOptions trusting;
    // Naming the server's own certificate as the trusted one makes the same request succeed.
    trusting.caFile = testsrv::HttpServer::CertificateFile();
    f = Fetch(server.Url("/v.txt"), trusting);
    EXPECT_EQ(f.result.outcome, HttpOutcome::Complete) << f.result.error;
    EXPECT_EQ(f.body, "2.5-2.5 beta");
}

TEST(HttpFetch, GoesThroughTheProxyTheEnvironmentNames)
{
    // The server plays the proxy: it gets the whole URL in its request line.
    testsrv::HttpServer proxy;
    // The .invalid ending is reserved and does not resolve, so this body can only arrive through
    // the proxy.
    proxy.ServeBody("http://updates.quillrane.invalid/lib.upd", "via proxy");
    const std::string proxyUrl = "http://127.0.0.1:" + std::to_string(proxy.Port());
    EnvScope p("http_proxy", proxyUrl.c_str());
    // An exception list in the surrounding environment could bypass the proxy, so both spellings
    // are removed for this test.
    EnvScope n1("no_proxy", nullptr);
    EnvScope n2("NO_PROXY", nullptr);

    const Fetched f = Fetch("http://updates.quillrane.invalid/lib.upd");
    EXPECT_EQ(f.result.outcome, HttpOutcome::Complete) << f.result.error;
    EXPECT_EQ(f.body, "via proxy");
    const auto requests = proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "http://updates.quillrane.invalid/lib.upd");
    EXPECT_EQ(requests[0].Header("User-Agent"), "tarlisk");
}

TEST(HttpFetch, TheSinkCanStopAndTheTimeLimitEndsAStalledBody)
{
    testsrv::HttpServer server;
    testsrv::HttpRoute slow;
    slow.pieces = {"first", "never seen"};
    // The pause of 1500 ms is three times the limit set below, so time runs out before the second
    // piece.
    slow.delayMs = 1500;
    server.Serve("/slow", slow);
    server.ServeBody("/doc", std::string(5000, 'd'));

    plat::HttpRequestOptions quick;
    quick.totalTimeoutMs = 500;
    Fetched f = Fetch(server.Url("/slow"), quick);
    EXPECT_EQ(f.result.outcome, HttpOutcome::Incomplete) << f.result.error;
    // The headers came in before the limit struck, so the status is kept although the body is
    // incomplete.
    EXPECT_EQ(f.result.httpCode, 200);

    std::string got;
    // This sink keeps the first piece and then refuses more. That is reported as Stopped, which
    // keeps a caller's choice apart from a broken transfer.
    const auto r = plat::HttpGet(server.Url("/doc"), {}, [&](std::string_view piece) {
        got.append(piece);
        return false;
    });
    EXPECT_EQ(r.outcome, HttpOutcome::Stopped);
    EXPECT_FALSE(got.empty());
}
