// The HTTPS client against a real TLS server on loopback, reached as auth.vesk.test through a connect-to
// rule and trusted through a throw-away CA.
#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/errors.h"
#include "platform/http_client.h"
#include "support/loopback_tls_server.h"
#include "support/ports.h"
#include "support/temp_dir.h"
#include "support/test_tls.h"

namespace zelvio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::closedPort;
using testing::TempDir;
using testing::TestCertificateAuthority;
using testing::TlsIdentity;

// A TLS server on a free loopback port. Handlers that wait do so through pause(), which the destructor
// interrupts, so a test never waits for a slow handler to finish.
class TestServer {
public:
    // The routes are registered before start(), so no request can arrive ahead of its handler.
    // They get this object as well as the httplib server, because waiting handlers call back into
    // pause() and waitForChunksTaken().
    TestServer(const TlsIdentity& identity, const std::function<void(TestServer&, httplib::Server&)>& routes)
        : server_(identity) {
        // In seconds: a connection left idle by the client occupies the server for one second at
        // most.
        server_.http().set_keep_alive_timeout(1);
        routes(*this, server_.http());
        server_.start();
    }
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;
    ~TestServer() {
        {
            // The flag changes under the mutex. Otherwise a handler that has just found it false,
            // but is not yet asleep, would miss the notification and wait out its full time.
            const std::scoped_lock lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        // Stopping here, not in the member's destructor, matters: server_ is declared first and so
        // destroyed last, after the mutex and the condition variable that its handlers use.
        server_.stop();
    }

    int port() const { return server_.port(); }

    // False when the server is stopping.
    bool pause(std::chrono::milliseconds duration) {
        std::unique_lock lock(mutex_);
        // wait_for returns the predicate's value, so the result is inverted: running out the full
        // duration gives true, a stop gives false. If the server is already stopping, it returns
        // at once.
        return !changed_.wait_for(lock, duration, [&] { return stopping_; });
    }
    // Waits until the client has taken at least `count` chunks; false on stop or after 5 s.
    bool waitForChunksTaken(int count) {
        std::unique_lock lock(mutex_);
        // The wait ends for either reason, so stopping_ is tested again, still under the lock, to
        // tell a stop from enough chunks.
        return changed_.wait_for(lock, 5s, [&] { return stopping_ || chunksTaken_ >= count; }) && !stopping_;
    }
    // Called on the test's thread from a chunk handler; it wakes the server thread blocked in
    // waitForChunksTaken().
    void chunkTaken() {
        {
            const std::scoped_lock lock(mutex_);
            ++chunksTaken_;
        }
        changed_.notify_all();
    }

private:
    testing::LoopbackTlsServer server_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    // Counts over the server's whole life and is never reset, so a second /stream request in one
    // test would find its waits already satisfied.
    int chunksTaken_ = 0;
};

// What the server saw of the last request to /echo.
struct SeenRequest {
    std::string method;
    // This map's default ordering does respect case, so a lookup here needs the exact spelling
    // that was sent.
    std::multimap<std::string, std::string> headers;  // httplib compares names without case
    std::string body;
};

// The outcome of a call as plain values, so that tables of cases can state the expected kind as
// text.
struct Failure {
    std::string kind;  // "none", "argument", "timeout", "network"
    std::string message;
};

// Runs the call and turns the client's three error types into a Failure. Handlers are tried from
// top to bottom, so a derived error type must stay ahead of its base. Any other exception passes
// through to the test.
Failure failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const ArgumentError& error) {
        return {"argument", error.message()};
    } catch (const TimeoutError& error) {
        return {"timeout", error.message()};
    } catch (const NetworkError& error) {
        return {"network", error.message()};
    }
    return {"none", ""};
}

// GoogleTest builds a new fixture for each test, so the certificates, the server, seen_ and
// landingHits_ start afresh every time.
class HttpClientTest : public ::testing::Test {
protected:
    // The server is built in the constructor's body, once all other members exist, because its
    // handlers capture this. emplace constructs it in place, as a TestServer cannot be copied or
    // moved.
    HttpClientTest() {
        ca_.identity().writeCertificate(caFile());
        server_.emplace(serverIdentity_,
                        [this](TestServer& server, httplib::Server& routes) { addRoutes(server, routes); });
    }

    std::filesystem::path caFile() const { return directory_.path() / "ca.pem"; }

    ServiceConfig configFor(int port) const {
        ServiceConfig config;
        config.serviceDomain = "vesk.test";
        config.authHost = "auth.vesk.test";
        config.caFile = caFile();
        config.connectTo = {"::127.0.0.1:" + std::to_string(port)};
        return config;
    }

    // The method keeps its default, which has to be GET: /redirect, /stream and the other special
    // routes are registered for GET only.
    static HttpRequest get(const std::string& path) {
        HttpRequest request;
        request.url = "https://auth.vesk.test" + path;
        return request;
    }

    // The handlers run on server threads after this function has returned. They therefore capture
    // only this and the server, which outlive them, and never a local by reference.
    void addRoutes(TestServer& server, httplib::Server& routes) {
        const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            {
                const std::scoped_lock lock(seenMutex_);
                // The headers are copied through iterators because httplib's map has another
                // comparator and hence another type.
                seen_ = {request.method, {request.headers.begin(), request.headers.end()}, request.body};
            }
            // The test picks the status through a request header; without that header the reply is
            // 200.
            response.status =
                request.has_header("X-Want-Status") ? std::stoi(request.get_header_value("X-Want-Status")) : 200;
            response.set_header("X-Reply-Header", "reply to " + request.method);
            // The prefix makes the reply to an empty body non-empty, so a test can tell an echoed
            // empty body from a lost reply.
            response.set_content("echo:" + request.body, "application/octet-stream");
        };
        routes.Get("/echo", echo);
        routes.Put("/echo", echo);
        routes.Post("/echo", echo);
        routes.Delete("/echo", echo);

        routes.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
            response.set_redirect("/landing", 302);
        });
        routes.Get("/landing", [this](const httplib::Request&, httplib::Response& response) {
            ++landingHits_;
            response.set_content("landed", "text/plain");
        });
        routes.Get("/slow-headers", [&server](const httplib::Request&, httplib::Response& response) {
            // No header leaves before the handler returns, so the client sees nothing at all
            // during the pause.
            server.pause(10s);
            response.set_content("late", "text/plain");
        });
        // Headers at once, then eight parts 200 ms apart.
        routes.Get("/slow-body", [&server](const httplib::Request&, httplib::Response& response) {
            // httplib calls the provider again and again, with offset as the number of body bytes
            // written so far. No state has to be kept between calls.
            response.set_chunked_content_provider("text/plain", [&server](size_t offset, httplib::DataSink& sink) {
                const auto part = std::to_string(offset / 6);  // every part is six bytes
                // The tests run left to right: at offset 48 the body ends without another pause,
                // and before that each part is written only after its 200 ms. All eight take about
                // 1.6 s. The fixed length of six holds only while the part number has one digit.
                if (offset >= size_t{8} * 6 || !server.pause(200ms) || !sink.write(("part " + part).data(), 6)) {
                    sink.done();
                }
                return true;
            });
        });
        // Each part waits until the client has taken the one before: only a client that hands over parts as
        // they arrive gets the whole body.
        routes.Get("/stream", [&server](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [&server](size_t offset, httplib::DataSink& sink) {
                const int sent = static_cast<int>(offset / 6);
                // Offset 18 means that three chunks of six bytes are out, so the body is ended
                // properly.
                if (sent == 3) {
                    sink.done();
                    return true;
                }
                // The first chunk has no predecessor to wait for. Returning false aborts the
                // transfer without the closing chunk, so the client sees a broken body and not a
                // short one.
                if (sent > 0 && !server.waitForChunksTaken(sent)) return false;
                return sink.write(("chunk" + std::to_string(sent)).data(), 6);
            });
        });
        // ?bytes=N of body, with a Content-Length, or chunked without one when ?chunked is given.
        routes.Get("/sized", [](const httplib::Request& request, httplib::Response& response) {
            const auto bytes = static_cast<size_t>(std::stoull(request.get_param_value("bytes")));
            // Writes at most 64 KiB per call, so even a gigabyte is never held in memory. For
            // 102400 bytes the calls write 65536 and then 36864.
            const auto writeSome = [](size_t left, httplib::DataSink& sink) {
                const std::string part(std::min(left, size_t{64} * 1024), 'x');
                return sink.write(part.data(), part.size());
            };
            if (!request.has_param("chunked")) {
                // The providers run after this handler has returned, so they capture bytes and
                // writeSome by value. With a declared length httplib stops asking once all of it
                // is written, so no end check is needed here.
                response.set_content_provider(bytes, "application/octet-stream",
                                              [=](size_t offset, size_t /*length*/, httplib::DataSink& sink) {
                                                  return writeSome(bytes - offset, sink);
                                              });
                return;
            }
            response.set_chunked_content_provider("application/octet-stream",
                                                  [=](size_t offset, httplib::DataSink& sink) {
                                                      // Without a declared length the provider must end
                                                      // the body itself. The comparison also keeps bytes -
                                                      // offset from wrapping below zero.
                                                      if (offset < bytes) return writeSome(bytes - offset, sink);
                                                      sink.done();
                                                      return true;
                                                  });
        });
        // One part, then silence until the server stops.
        routes.Get("/endless", [&server](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider("text/plain", [&server](size_t offset, httplib::DataSink& sink) {
                if (offset == 0) return sink.write("first", 5);
                server.pause(10min);
                // Ends without done(), so the body is never marked complete, even when the server
                // stops.
                return false;
            });
        });
    }

    TempDir directory_;
    TestCertificateAuthority ca_{"Zelvio Test CA"};
    // Members are initialised in declaration order, so ca_ must stay above this line. The wildcard
    // name is the one that covers auth.vesk.test.
    TlsIdentity serverIdentity_ = ca_.issueServer({"vesk.test", "*.vesk.test"}, {"127.0.0.1"});
    std::mutex seenMutex_;
    SeenRequest seen_;
    std::atomic<int> landingHits_ = 0;
    std::optional<TestServer> server_;  // last: its handlers use the members above
};

TEST_F(HttpClientTest, EachMethodCarriesHeadersAndBodyBothWays) {
    struct Case {
        std::string method;
        std::string body;
        int status;
    };
    // The POST body has an explicit length of 14 because a plain C string would end at the NUL; it
    // also carries a byte that is not UTF-8 and a line break. The 404 case shows that an error
    // status comes back as a response and not as an exception.
    const std::vector<Case> cases = {
        {"GET", "", 200},
        {"PUT", R"({"name":"value"})", 201},
        {"POST", std::string("bytes \0\xff\r\n end", 14), 202},
        {"DELETE", "", 404},
    };
    // One client sends all four requests, so a method, header or body left over from one would
    // show up in the next.
    HttpClient client(configFor(server_->port()));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.method);
        HttpRequest request = get("/echo");
        request.method = testCase.method;
        request.body = testCase.body;
        request.headers = {{"Authorization", "Bearer token-1"}, {"X-Want-Status", std::to_string(testCase.status)}};
        if (!testCase.body.empty()) request.headers.push_back({"Content-Type", "application/json"});

        const HttpResponse response = client.send(request);

        EXPECT_EQ(response.status, testCase.status);
        EXPECT_EQ(response.body, "echo:" + testCase.body);
        EXPECT_EQ(response.header("x-reply-header"), "reply to " + testCase.method);
        EXPECT_EQ(response.header("X-REPLY-HEADER"), "reply to " + testCase.method);
        EXPECT_EQ(response.header("X-Absent"), std::nullopt);
        // Compares the stored names exactly, whereas header() above must find them in any case.
        const auto named = std::ranges::find(response.headers, std::string("X-Reply-Header"), &HttpHeader::name);
        EXPECT_NE(named, response.headers.end()) << "header names keep their case";

        // Taken only after send() has returned: the echo handler needs the same mutex, so holding
        // it during a request would block the reply. It is released at the end of each round.
        const std::scoped_lock lock(seenMutex_);
        EXPECT_EQ(seen_.method, testCase.method);
        EXPECT_EQ(seen_.body, testCase.body);
        const auto seenHeader = [&](const std::string& name) {
            const auto found = seen_.headers.find(name);
            return found == seen_.headers.end() ? std::optional<std::string>() : found->second;
        };
        EXPECT_EQ(seenHeader("Authorization"), "Bearer token-1");
        // No content type the caller did not ask for.
        EXPECT_EQ(seenHeader("Content-Type"),
                  testCase.body.empty() ? std::nullopt : std::optional<std::string>("application/json"));
    }
}

// A client that followed the redirect would return 200 with "landed" and raise landingHits_ to 1.
TEST_F(HttpClientTest, ARedirectIsReturnedNotFollowed) {
    HttpClient client(configFor(server_->port()));
    const HttpResponse response = client.send(get("/redirect"));
    EXPECT_EQ(response.status, 302);
    EXPECT_EQ(response.header("Location"), "/landing");
    EXPECT_EQ(landingHits_.load(), 0);
}

TEST_F(HttpClientTest, TimeLimits) {
    struct Case {
        std::string name;
        std::string path;
        std::optional<std::chrono::milliseconds> totalLimit;
        std::optional<std::chrono::milliseconds> responseStartLimit;
        std::string expectedKind;
    };
    // The slow body needs about 1.6 s. That breaks a total limit of 300 ms but not a 1 s limit on
    // the start of the response, since its headers come at once.
    const std::vector<Case> cases = {
        {"whole request, slow body", "/slow-body", 300ms, std::nullopt, "timeout"},
        {"whole request, silence after the first part", "/endless", 300ms, std::nullopt, "timeout"},
        {"response start, slow headers", "/slow-headers", std::nullopt, 300ms, "timeout"},
        {"response start, prompt headers and slow body", "/slow-body", std::nullopt, 1s, "none"},
    };
    // The client is shared, but the warm-up request is repeated in each round: a connection whose
    // response was cut off midway cannot carry another request.
    HttpClient client(configFor(server_->port()));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HttpRequest request = get(testCase.path);
        request.totalLimit = testCase.totalLimit;
        request.responseStartLimit = testCase.responseStartLimit;
        // A connection made beforehand keeps the handshake out of the limit, which a loaded machine could
        // spend on it alone.
        ASSERT_EQ(client.send(get("/echo")).status, 200);
        HttpResponse response;
        const auto start = Clock::now();
        const Failure failure = failureOf([&] { response = client.send(request); });
        const auto elapsed = Clock::now() - start;

        EXPECT_EQ(failure.kind, testCase.expectedKind) << failure.message;
        if (failure.kind == "timeout") {
            // The message has to name the limit that ran out. Every case that expects a timeout
            // uses 300 ms, so one with another limit would need its own text here.
            EXPECT_NE(failure.message.find("300 ms"), std::string::npos) << failure.message;
            EXPECT_GE(elapsed, 300ms);
            // Far below the 10 s of /slow-headers and the 10 minutes of /endless, so the limit
            // ended the call and not the server.
            EXPECT_LT(elapsed, 5s);
        } else {
            // Only the last case is expected here, so a case of kind "none" must set
            // responseStartLimit, which is read below. The complete body of 48 bytes shows that
            // this limit no longer applies once the headers are in.
            EXPECT_EQ(response.body, "part 0part 1part 2part 3part 4part 5part 6part 7");
            EXPECT_GT(elapsed, *testCase.responseStartLimit) << "the body outlasted the limit";
        }
    }
}

TEST_F(HttpClientTest, BodiesPastTheCapAreCutWithoutBeingHeld) {
    constexpr size_t kCap = 100 * 1024;
    const std::string tooLarge = "The response body is larger than 102400 bytes";
    struct Case {
        std::string name;
        std::string path;
        std::string expectedKind;
        // Zero where a Content-Length already announces too much: the request must fail before any
        // of the body is handed over. A chunked body shows its size only as it arrives, so up to
        // kCap bytes may have been passed on.
        size_t expectedBytesTaken;  // handed to the chunk handler, at most
    };
    // The cap is inclusive: 102400 bytes pass and 102401 fail, with a declared length and without
    // one.
    const std::vector<Case> cases = {
        {"declared, at the cap", "/sized?bytes=102400", "none", kCap},
        {"declared, one byte over", "/sized?bytes=102401", "network", 0},
        {"declared, a gigabyte", "/sized?bytes=1073741824", "network", 0},
        {"chunked, at the cap", "/sized?chunked&bytes=102400", "none", kCap},
        {"chunked, one byte over", "/sized?chunked&bytes=102401", "network", kCap},
        {"chunked, a gigabyte", "/sized?chunked&bytes=1073741824", "network", kCap},
    };
    HttpClient client(configFor(server_->port()));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HttpRequest request = get(testCase.path);
        request.maxBodyBytes = kCap;

        HttpResponse whole;
        const Failure sent = failureOf([&] { whole = client.send(request); });
        EXPECT_EQ(sent.kind, testCase.expectedKind) << sent.message;
        if (sent.kind == "none") {
            EXPECT_EQ(whole.body.size(), kCap);
        }

        // Each request is repeated as a stream, counting bytes without storing them, because the
        // cap must hold for both ways of receiving a body.
        size_t taken = 0;
        const Failure streamed =
            failureOf([&] { client.stream(request, [&](std::string_view chunk) { taken += chunk.size(); }); });
        EXPECT_EQ(streamed.kind, testCase.expectedKind) << streamed.message;
        // An upper bound, since how much is handed over before the cut depends on how the data
        // arrives.
        EXPECT_LE(taken, testCase.expectedBytesTaken);
        if (streamed.kind == "none") {
            EXPECT_EQ(taken, kCap);
        } else {
            EXPECT_EQ(streamed.message, tooLarge);
        }
    }
    // The cut transfers leave the client usable.
    EXPECT_EQ(client.send(get("/echo")).status, 200);
}

TEST_F(HttpClientTest, StreamHandsOverChunksAsTheyArrive) {
    HttpClient client(configFor(server_->port()));
    std::vector<std::string> chunks;
    const HttpResponse response = client.stream(get("/stream"), [&](std::string_view chunk) {
        chunks.emplace_back(chunk);
        // Lets the server go on: after chunk0 the count is 1, which releases chunk1. A client that
        // collected the whole body first would never get here, and the server would give up after
        // 5 s.
        server_->chunkTaken();
    });
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.header("Content-Type"), "text/plain");
    EXPECT_EQ(response.body, "");
    // The pieces can be compared exactly because the server sends none before the previous one is
    // taken, so two cannot arrive merged.
    EXPECT_EQ(chunks, (std::vector<std::string>{"chunk0", "chunk1", "chunk2"}));
}

TEST_F(HttpClientTest, AnExceptionFromTheChunkHandlerReachesTheCaller) {
    HttpClient client(configFor(server_->port()));
    // /endless sends one part and then falls silent, so the call can end promptly only if the
    // exception itself stops the transfer. It must arrive with its own type, not wrapped in a
    // NetworkError.
    EXPECT_THROW(client.stream(get("/endless"), [](std::string_view) { throw std::runtime_error("disk full"); }),
                 std::runtime_error);
    // The client stays usable.
    EXPECT_EQ(client.send(get("/echo")).status, 200);
}

TEST_F(HttpClientTest, CloseFromAnotherThreadEndsARunningStream) {
    HttpClient client(configFor(server_->port()));
    std::mutex mutex;
    std::condition_variable firstChunk;
    bool started = false;
    std::thread closer([&] {
        std::unique_lock lock(mutex);
        // Waits for the first chunk, so that close() meets a transfer in progress. The flag covers
        // the case where the chunk arrives before this thread starts waiting.
        firstChunk.wait(lock, [&] { return started; });
        client.close();
    });
    const auto start = Clock::now();
    const Failure failure = failureOf([&] {
        client.stream(get("/endless"), [&](std::string_view) {
            const std::scoped_lock lock(mutex);
            started = true;
            firstChunk.notify_all();
        });
    });
    const auto elapsed = Clock::now() - start;
    // The thread uses locals of this test by reference, and destroying a std::thread that was not
    // joined would end the program.
    closer.join();

    EXPECT_EQ(failure.kind, "network");
    EXPECT_EQ(failure.message, "The connection was closed");
    // The server stays silent until the test ends: only an interrupted wait gets here this soon.
    EXPECT_LT(elapsed, 5s);

    client.close();  // twice is harmless
    // Closing is final: a later request fails as a network error and does not open a new
    // connection.
    EXPECT_EQ(failureOf([&] { client.send(get("/echo")); }).kind, "network");
}

TEST_F(HttpClientTest, RefusedConnections) {
    TestCertificateAuthority otherCa("Other Test CA");
    // The certificate carries the same names as the real one, so only its issuer can make the
    // client refuse it.
    const TestServer otherServer(otherCa.issueServer({"vesk.test", "*.vesk.test"}, {"127.0.0.1"}),
                                 [](TestServer&, httplib::Server& routes) {
                                     routes.Get("/echo", [](const httplib::Request&, httplib::Response& response) {
                                         response.set_content("impostor", "text/plain");
                                     });
                                 });
    struct Case {
        std::string name;
        std::string host;
        int port;
        std::optional<std::filesystem::path> caFile;
        std::string expectedText;
    };
    // Each case changes one thing about a request that would otherwise work. The second still
    // reaches the real server, because the connect-to rule takes any host, and so fails on the
    // name alone. "onnect" matches the word with a capital or a small c.
    const std::vector<Case> cases = {
        {"certificate from another CA", "https://auth.vesk.test", otherServer.port(), caFile(), "certificate"},
        {"name not on the certificate", "https://auth.elsewhere.test", server_->port(), caFile(), "certificate"},
        {"test CA not trusted", "https://auth.vesk.test", server_->port(), std::nullopt, "certificate"},
        {"unreadable CA file", "https://auth.vesk.test", server_->port(), directory_.path() / "absent.pem", "CA"},
        {"nothing listening", "https://auth.vesk.test", closedPort(), caFile(), "onnect"},
        {"plain HTTP", "http://auth.vesk.test", server_->port(), caFile(), "http"},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ServiceConfig config = configFor(testCase.port);
        config.caFile = testCase.caFile;
        HttpClient client(config);
        HttpRequest request;
        // The query and the header carry marked secrets; the last check below makes sure that
        // neither gets into an error message.
        request.url = testCase.host + "/echo?code=SECRET-QUERY-1234";
        request.headers = {{"Authorization", "Bearer SECRET-TOKEN-5678"}};
        // Keeps a case from hanging. Running into this limit would give the kind "timeout" and
        // fail the test.
        request.totalLimit = 10s;

        const Failure failure = failureOf([&] { client.send(request); });

        EXPECT_EQ(failure.kind, "network");
        EXPECT_NE(failure.message.find(testCase.expectedText), std::string::npos) << failure.message;
        EXPECT_EQ(failure.message.find("SECRET"), std::string::npos) << failure.message;
    }
}

TEST_F(HttpClientTest, MalformedRequestsAreArgumentErrors) {
    struct Case {
        std::string name;
        std::string method;
        std::string body;
        std::vector<HttpHeader> headers;
    };
    // The header cases would change the request's structure if sent as they are: the line break
    // would start a second header, and the colon would end the name early.
    const std::vector<Case> cases = {
        {"PATCH", "PATCH", "", {}},
        {"HEAD", "HEAD", "", {}},
        {"lower-case get", "get", "", {}},
        {"no method", "", "", {}},
        {"GET with a body", "GET", "body", {}},
        {"line break in a header value", "GET", "", {{"Authorization", "SECRET\r\nX-Injected: 1"}}},
        {"colon in a header name", "GET", "", {{"X-A: b", "c"}}},
        {"empty header name", "GET", "", {{"", "c"}}},
    };
    HttpClient client(configFor(server_->port()));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        HttpRequest request = get("/echo");
        request.method = testCase.method;
        request.body = testCase.body;
        request.headers = testCase.headers;
        const Failure failure = failureOf([&] { client.send(request); });
        EXPECT_EQ(failure.kind, "argument");
        // The error must not quote the header value it rejects, which may be a credential.
        EXPECT_EQ(failure.message.find("SECRET"), std::string::npos) << failure.message;
    }
    const std::scoped_lock lock(seenMutex_);
    // Still the initial empty string: /echo records the method of each request it handles.
    EXPECT_EQ(seen_.method, "") << "nothing was sent";
}

}  // namespace
}  // namespace zelvio
