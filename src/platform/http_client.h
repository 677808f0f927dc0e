#pragma once
// Blocking HTTPS requests on libcurl: TLS always verified, redirects never followed, time limits and a body cap
// of the caller's choice, and a close() that ends a running transfer from another thread.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/http_header_reader.h"
#include "platform/service_config.h"

namespace zelvio {

struct HttpRequest {
    std::string method = "GET";  // GET, PUT, POST or DELETE
    std::string url;
    std::vector<HttpHeader> headers;  // sent in this order
    std::string body;                 // bytes; a GET carries none
    // The whole request, body included.
    std::optional<std::chrono::milliseconds> totalLimit;
    // Until the status and headers have arrived; the body after them has no limit of its own.
    std::optional<std::chrono::milliseconds> responseStartLimit;
    // The most body bytes the call expects, streamed ones included: a larger Content-Length is refused before the
    // body, a longer body once it passes the cap.
    std::size_t maxBodyBytes = std::size_t{64} * 1024;
};

struct HttpResponse {
    int status = 0;
    std::vector<HttpHeader> headers;  // names as received, in order
    std::string body;

    // The first header of that name, compared without regard to case.
    std::optional<std::string> header(std::string_view name) const;
};

// One transfer at a time per client; close() may come from any thread.
class HttpClient {
public:
    explicit HttpClient(ServiceConfig config);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Raises ArgumentError for an unsupported method, TimeoutError when a limit is reached and NetworkError
    // when the connection, TLS or the client itself (closed) fails, or the answer passes its caps. Any status is
    // a response.
    HttpResponse send(const HttpRequest& request);
    // As send(), but the body goes to onChunk piece by piece as it arrives and the response's body stays
    // empty. onHead, when given, sees the final status and headers before the first piece of the body. An
    // exception from either ends the transfer and reaches the caller.
    HttpResponse stream(const HttpRequest& request, const std::function<void(std::string_view)>& onChunk,
                        const std::function<void(const HttpHeaderReader&)>& onHead = {});

    // Ends a running transfer at once and makes every later request fail. Closing twice is harmless.
    void close();

private:
    HttpResponse perform(const HttpRequest& request, const std::function<void(std::string_view)>* onChunk,
                         const std::function<void(const HttpHeaderReader&)>* onHead);

    struct Multi;

    ServiceConfig config_;
    std::unique_ptr<Multi> multi_;  // keeps connections for reuse; close() wakes its wait
    std::atomic<bool> closed_ = false;
};

// Sends `request` on `client`, then wipes its header values and body whatever happened: they carry tokens.
HttpResponse sendAndWipe(HttpClient& client, HttpRequest& request);

}  // namespace zelvio
