#pragma once
// The one JSON type of the system (keys keep their insertion order) and strict reading and writing.

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zelvio {

using Json = nlohmann::ordered_json;

// Parses a whole document of strict UTF-8 text (no byte order mark). Any failure raises FormatError.
Json parseJsonDocument(std::string_view utf8);

// Compact UTF-8 text, object keys in insertion order. A string holding invalid UTF-8 raises FormatError.
std::string dumpJson(const Json& value);

// Typed member access for fromJson readers. Each raises TypeError naming the key (or `what`, as "An account")
// when the value is missing, null or of another JSON type; nothing of the value itself reaches the message.
const Json& requireObject(const Json& value, std::string_view what);
std::string requireString(const Json& object, std::string_view key);
std::int64_t requireInteger(const Json& object, std::string_view key);
// An absent or null member reads as the empty text.
std::string optionalString(const Json& object, std::string_view key);

}  // namespace zelvio
