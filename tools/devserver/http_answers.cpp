/*
 * Shapes the answers that route handlers send and reads the common parts of their requests. Errors
 * pass through answerJson and so get its no-store header too, while the two readers return an
 * empty value instead of throwing when the request lacks what they look for.
 */
#include "http_answers.h"

#include <string>

namespace zelvio::devserver {

void answerJson(httplib::Response& response, const Json& body, int status) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(body.dump(), "application/json");
}

void answerError(httplib::Response& response, int status, std::string_view code) {
    answerJson(response, Json{{"error", code}}, status);
}

void answerPage(httplib::Response& response, const std::string& html) {
    response.set_header("Cache-Control", "no-store");
    // The pages load nothing from elsewhere; this keeps it so.
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; img-src 'self'");
    response.set_content(html, "text/html; charset=utf-8");
}

std::string bearerToken(const httplib::Request& request) {
    constexpr std::string_view kScheme = "Bearer ";
    const std::string value = request.get_header_value("Authorization");
    // The scheme is matched with its capitals and one space: "Bearer abc" gives "abc", "bearer
    // abc" and a missing header give empty text.
    return value.starts_with(kScheme) ? value.substr(kScheme.size()) : std::string();
}

std::optional<Json> jsonObjectBody(const httplib::Request& request) {
    // Without exceptions a parse error yields a discarded value, which is not an object, so the
    // next check covers bad JSON as well as [1].
    Json body = Json::parse(request.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

}  // namespace zelvio::devserver
