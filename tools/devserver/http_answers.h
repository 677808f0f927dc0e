#pragma once
// The JSON answers every demo API gives: no caching, and errors as {"error": "<code>"}.

#include <optional>
#include <string>
#include <string_view>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace zelvio::devserver {

using Json = nlohmann::ordered_json;

void answerJson(httplib::Response& response, const Json& body, int status = 200);
void answerError(httplib::Response& response, int status, std::string_view code);
void answerPage(httplib::Response& response, const std::string& html);

// The token of "Authorization: Bearer <token>", or empty text, which opens nothing.
std::string bearerToken(const httplib::Request& request);

// The request body when it is a JSON object; nothing for anything else.
std::optional<Json> jsonObjectBody(const httplib::Request& request);

}  // namespace zelvio::devserver
