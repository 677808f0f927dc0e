#pragma once
// The JSON answers every demo API gives: no caching, and errors as {"error": "<code>"}.

#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace zelvio::devserver {

using Json = nlohmann::ordered_json;

void answerJson(httplib::Response& response, const Json& body, int status = 200);
void answerError(httplib::Response& response, int status, std::string_view code);
void answerPage(httplib::Response& response, const std::string& html);

// The token of "Authorization: Bearer <token>", or empty text, which opens nothing.
std::string bearerToken(const httplib::Request& request);

// `handler` on `store`, where a failure of the store (a full disk, a damaged file) is the server's: said in its log
// as "<what>: <reason>" without the request's values, and answered 500 "The <what> failed".
template <class Store>
std::function<void(const httplib::Request&, httplib::Response&)> guardedStoreHandler(
    std::shared_ptr<Store> store, void (*handler)(Store&, const httplib::Request&, httplib::Response&),
    const char* what) {
    return [store = std::move(store), handler, what](const httplib::Request& request, httplib::Response& response) {
        try {
            handler(*store, request, response);
        } catch (const std::exception& error) {
            std::cerr << "zelvio-devserver: " << what << ": " << error.what() << std::endl;
            answerError(response, 500, std::string("The ") + what + " failed");
        }
    };
}

// The request body when it is a JSON object; nothing for anything else.
std::optional<Json> jsonObjectBody(const httplib::Request& request);

}  // namespace zelvio::devserver
