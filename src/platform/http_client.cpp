#include "platform/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <new>
#include <utility>

#include "base/bytes.h"
#include "base/errors.h"
#include "platform/secret_redaction.h"

namespace zelvio {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kClosedMessage = "The connection was closed";
// A safety net only: curl wakes for its own timers, the limits set the wait, and close() wakes it.
constexpr std::chrono::milliseconds kLongestWait{10000};

void startCurlOnce() {
    static const bool started = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!started) throw NetworkError("The HTTP library could not start");
}

std::string describe(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

struct EasyCleanup {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyCleanup>;
using StringList = std::unique_ptr<curl_slist, ListCleanup>;

void append(StringList& list, const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) throw std::bad_alloc();
    (void)list.release();  // head is the same list, grown
    list.reset(head);
}

template <typename Value>
void setOption(CURL* easy, CURLoption option, Value value) {
    if (const CURLcode code = curl_easy_setopt(easy, option, value); code != CURLE_OK) {
        throw NetworkError(curl_easy_strerror(code));
    }
}

// What the callbacks gather during one transfer.
struct Transfer {
    const std::function<void(std::string_view)>* onChunk = nullptr;
    const std::function<void(const HttpHeaderReader&)>* onHead = nullptr;
    std::size_t maxBodyBytes = 0;
    std::size_t bodyBytes = 0;  // taken so far, streamed or kept
    std::string body;
    HttpHeaderReader head;
    std::exception_ptr callbackFailure;  // exceptions must not cross curl's C frames
    const std::filesystem::path* caFile = nullptr;
    bool caFileUnreadable = false;
};

[[noreturn]] void failTooLarge(const Transfer& transfer) {
    throw NetworkError("The response body is larger than " + std::to_string(transfer.maxBodyBytes) + " bytes");
}

size_t onHeaderLine(char* data, size_t size, size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const size_t length = size * count;
    try {
        const bool wasDone = transfer.head.done();
        transfer.head.readLine(std::string_view(data, length));
        if (!wasDone && transfer.head.done()) {
            const std::optional<std::uint64_t> announced = transfer.head.contentLength();
            if (announced && *announced > transfer.maxBodyBytes) failTooLarge(transfer);
            if (transfer.onHead != nullptr && *transfer.onHead) (*transfer.onHead)(transfer.head);
        }
    } catch (...) {
        transfer.callbackFailure = std::current_exception();
        return 0;
    }
    return length;
}

size_t onBodyData(char* data, size_t size, size_t count, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    const size_t length = size * count;
    try {
        // Checked before the bytes are kept or handed over, so no more than the cap is ever held.
        if (length > transfer.maxBodyBytes - transfer.bodyBytes) failTooLarge(transfer);
        transfer.bodyBytes += length;
        if (transfer.onChunk != nullptr) {
            (*transfer.onChunk)(std::string_view(data, length));
        } else {
            transfer.body.append(data, length);
        }
    } catch (...) {
        transfer.callbackFailure = std::current_exception();
        return CURL_WRITEFUNC_ERROR;
    }
    return length;
}

// Runs after curl has loaded the system's CA store into the context: adds the configured CA to it, so both
// are trusted. (CURLOPT_CAINFO would replace the system store instead.)
CURLcode addCaFile(CURL* /*easy*/, void* sslContext, void* userData) {
    auto& transfer = *static_cast<Transfer*>(userData);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslContext));
    if (store == nullptr || X509_STORE_load_file(store, transfer.caFile->c_str()) != 1) {
        ERR_clear_error();
        transfer.caFileUnreadable = true;
        return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
}

void checkHeader(const HttpHeader& header) {
    const bool badName = header.name.empty() || header.name.find_first_of(":\r\n\t ", 0) != std::string::npos ||
                         header.name.find('\0') != std::string::npos;
    // The value may be a secret: name the header only.
    const bool badValue =
        header.value.find_first_of("\r\n") != std::string::npos || header.value.find('\0') != std::string::npos;
    if (badName) throw ArgumentError("Malformed HTTP header name");
    if (badValue) throw ArgumentError("Malformed value of the HTTP header " + header.name);
}

// curl's error texts may quote parts of the request; the URL's query and header values can carry tokens.
std::vector<std::string_view> secretsOf(const HttpRequest& request) {
    std::vector<std::string_view> secrets;
    if (const auto query = request.url.find_first_of("?#"); query != std::string::npos) {
        secrets.emplace_back(std::string_view(request.url).substr(query + 1));
    }
    for (const auto& header : request.headers) secrets.emplace_back(header.value);
    return secrets;
}

}  // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    const HttpHeader* found = findHeader(headers, name);
    if (found == nullptr) return std::nullopt;
    return found->value;
}

struct HttpClient::Multi {
    Multi() : handle(curl_multi_init()) {
        if (handle == nullptr) throw NetworkError("The HTTP library could not start");
    }
    Multi(const Multi&) = delete;
    Multi& operator=(const Multi&) = delete;
    ~Multi() { curl_multi_cleanup(handle); }

    CURLM* handle;
};

HttpClient::HttpClient(ServiceConfig config) : config_(std::move(config)) {
    startCurlOnce();
    multi_ = std::make_unique<Multi>();
}

HttpClient::~HttpClient() = default;

HttpResponse HttpClient::send(const HttpRequest& request) {
    return perform(request, nullptr, nullptr);
}

HttpResponse HttpClient::stream(const HttpRequest& request, const std::function<void(std::string_view)>& onChunk,
                                const std::function<void(const HttpHeaderReader&)>& onHead) {
    return perform(request, &onChunk, &onHead);
}

void HttpClient::close() {
    closed_.store(true);
    curl_multi_wakeup(multi_->handle);
}

HttpResponse HttpClient::perform(const HttpRequest& request, const std::function<void(std::string_view)>* onChunk,
                                 const std::function<void(const HttpHeaderReader&)>* onHead) {
    const std::string& method = request.method;
    if (method != "GET" && method != "PUT" && method != "POST" && method != "DELETE") {
        throw ArgumentError("Unsupported HTTP method: " + method);
    }
    if (method == "GET" && !request.body.empty()) throw ArgumentError("A GET request has no body");
    for (const auto& header : request.headers) checkHeader(header);
    if (closed_.load()) throw NetworkError(kClosedMessage);

    Transfer transfer;
    transfer.onChunk = onChunk;
    transfer.onHead = onHead;
    transfer.maxBodyBytes = request.maxBodyBytes;
    if (config_.caFile) transfer.caFile = &*config_.caFile;
    std::array<char, CURL_ERROR_SIZE> errorText{};
    StringList headers;
    StringList connectTo;
    EasyHandle easyHandle(curl_easy_init());
    if (!easyHandle) throw NetworkError("The HTTP library could not start a request");
    CURL* easy = easyHandle.get();

    setOption(easy, CURLOPT_ERRORBUFFER, errorText.data());
    setOption(easy, CURLOPT_NOSIGNAL, 1L);
    setOption(easy, CURLOPT_URL, request.url.c_str());
    setOption(easy, CURLOPT_PROTOCOLS_STR, "https");
    setOption(easy, CURLOPT_FOLLOWLOCATION, 0L);
    setOption(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    setOption(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    setOption(easy, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    if (config_.caFile) {
        setOption(easy, CURLOPT_SSL_CTX_FUNCTION, &addCaFile);
        setOption(easy, CURLOPT_SSL_CTX_DATA, static_cast<void*>(&transfer));
        // A cached store would be shared between transfers; each one adds the CA file to a fresh store.
        setOption(easy, CURLOPT_CA_CACHE_TIMEOUT, 0L);
    }
    if (!config_.connectTo.empty()) {
        for (const auto& rule : config_.connectTo) append(connectTo, rule);
        setOption(easy, CURLOPT_CONNECT_TO, connectTo.get());
    }

    if (method == "GET") {
        setOption(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (method != "POST") setOption(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
        if (method != "DELETE" || !request.body.empty()) {
            setOption(easy, CURLOPT_POSTFIELDS, request.body.data());
            setOption(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
    }
    const auto callerSets = [&](std::string_view name) { return findHeader(request.headers, name) != nullptr; };
    for (const auto& header : request.headers) {
        // "Name;" is curl's way to send a header with an empty value.
        append(headers, header.value.empty() ? header.name + ";" : header.name + ": " + header.value);
    }
    // curl would add a form content type to every body and may hold a body back for "100 Continue".
    if (!callerSets("Content-Type")) append(headers, "Content-Type:");
    if (!callerSets("Expect")) append(headers, "Expect:");
    setOption(easy, CURLOPT_HTTPHEADER, headers.get());

    setOption(easy, CURLOPT_HEADERFUNCTION, &onHeaderLine);
    setOption(easy, CURLOPT_HEADERDATA, static_cast<void*>(&transfer));
    setOption(easy, CURLOPT_WRITEFUNCTION, &onBodyData);
    setOption(easy, CURLOPT_WRITEDATA, static_cast<void*>(&transfer));

    CURLM* multi = multi_->handle;
    if (const CURLMcode code = curl_multi_add_handle(multi, easy); code != CURLM_OK) {
        throw NetworkError(curl_multi_strerror(code));
    }
    // Detaches the transfer on every way out; one cut short loses its connection.
    const std::unique_ptr<CURL, std::function<void(CURL*)>> attached(
        easy, [multi](CURL* handle) { curl_multi_remove_handle(multi, handle); });

    const auto start = Clock::now();
    std::optional<Clock::time_point> totalDeadline;
    std::optional<Clock::time_point> startDeadline;
    if (request.totalLimit) totalDeadline = start + *request.totalLimit;
    if (request.responseStartLimit) startDeadline = start + *request.responseStartLimit;

    for (;;) {
        if (closed_.load()) throw NetworkError(kClosedMessage);
        int running = 0;
        if (const CURLMcode code = curl_multi_perform(multi, &running); code != CURLM_OK) {
            throw NetworkError(curl_multi_strerror(code));
        }
        if (transfer.callbackFailure) std::rethrow_exception(transfer.callbackFailure);
        if (running == 0) break;

        const auto now = Clock::now();
        if (totalDeadline && now >= *totalDeadline) {
            throw TimeoutError("The request did not complete within " + describe(*request.totalLimit));
        }
        if (startDeadline && !transfer.head.done() && now >= *startDeadline) {
            throw TimeoutError("The response did not start within " + describe(*request.responseStartLimit));
        }
        auto wait = kLongestWait;
        for (const auto& deadline : {totalDeadline, transfer.head.done() ? std::nullopt : startDeadline}) {
            if (deadline) wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
        }
        if (const CURLMcode code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
            code != CURLM_OK) {
            throw NetworkError(curl_multi_strerror(code));
        }
    }

    CURLcode result = CURLE_OK;
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy) result = message->data.result;
    }
    if (transfer.caFileUnreadable) throw NetworkError("Could not read the CA file " + transfer.caFile->string());
    if (result != CURLE_OK) {
        std::string text = errorText[0] != '\0' ? std::string(errorText.data()) : curl_easy_strerror(result);
        text = withoutSecrets(text, secretsOf(request));
        if (result == CURLE_OPERATION_TIMEDOUT) throw TimeoutError(text);
        throw NetworkError(text);
    }

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    HttpResponse response;
    response.status = static_cast<int>(status);
    response.headers = transfer.head.takeHeaders();
    response.body = std::move(transfer.body);
    return response;
}

HttpResponse sendAndWipe(HttpClient& client, HttpRequest& request) {
    const auto wipe = [&request] {
        for (HttpHeader& header : request.headers) wipeString(header.value);
        wipeString(request.body);
    };
    try {
        HttpResponse response = client.send(request);
        wipe();
        return response;
    } catch (...) {
        wipe();
        throw;
    }
}

}  // namespace zelvio
