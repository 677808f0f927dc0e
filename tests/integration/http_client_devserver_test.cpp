// The HTTPS client against the dev server itself: the same certificate, CA and connect-to rule the dev build
// uses, with the probe host's slow, trickled and redirected answers.

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/errors.h"
#include "build_config.h"
#include "devserver_suite.h"
#include "platform/http_client.h"
#include "platform/service_config.h"
#include "support/ports.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class HttpClientDevServerTest : public testing::DevServerSuite {
protected:
    static HttpRequest probe(const std::string& path) {
        HttpRequest request;
        request.url = "https://probe." + std::string(build::kServiceDomain) + path;
        return request;
    }
};

TEST_F(HttpClientDevServerTest, TimeLimitsEndSlowAnswers) {
    HttpClient client(services());
    HttpRequest slowStart = probe("/slow-start?ms=3000");
    slowStart.responseStartLimit = 300ms;
    EXPECT_THROW(client.send(slowStart), TimeoutError);

    HttpRequest slowBody = probe("/trickle?chunks=10&ms=200");
    slowBody.totalLimit = 500ms;
    EXPECT_THROW(client.send(slowBody), TimeoutError);

    // Once the headers are in, the response-start limit no longer applies to the body, which takes 2.8 s. The
    // limit leaves room for a new connection's TLS handshake on a loaded machine under the sanitizers.
    HttpRequest longBody = probe("/trickle?chunks=8&ms=400");
    longBody.responseStartLimit = 1500ms;
    const HttpResponse whole = client.send(longBody);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.body.substr(whole.body.size() - 8), "chunk 7\n");
}

TEST_F(HttpClientDevServerTest, RedirectsAreReturnedNotFollowed) {
    HttpClient client(services());
    const HttpResponse response = client.send(probe("/redirect"));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("location"), "/healthz");
}

TEST_F(HttpClientDevServerTest, ClosingEndsAStreamingDownloadAtOnce) {
    HttpClient client(services());
    std::atomic<int> chunks = 0;
    std::thread closer;
    const auto started = Clock::now();
    EXPECT_THROW(client.stream(probe("/trickle?chunks=50&ms=200"),
                               [&](std::string_view) {
                                   if (chunks++ == 0) closer = std::thread([&client] { client.close(); });
                               }),
                 NetworkError);
    closer.join();
    // The whole answer would take ten seconds.
    EXPECT_LT(Clock::now() - started, 5s);
    EXPECT_LT(chunks.load(), 50);
}

TEST_F(HttpClientDevServerTest, RefusesAnotherCaAndAClosedPort) {
    ServiceConfig systemCasOnly = services();
    systemCasOnly.caFile.reset();
    HttpClient untrusting(systemCasOnly);
    EXPECT_THROW(untrusting.send(probe("/slow-start")), NetworkError);

    ServiceConfig nobodyListening = services();
    nobodyListening.connectTo = {"::127.0.0.1:" + std::to_string(testing::closedPort())};
    HttpClient refused(nobodyListening);
    EXPECT_THROW(refused.send(probe("/slow-start")), NetworkError);
}

}  // namespace
}  // namespace zelvio
