#pragma once
// The one JSON type of the system (keys keep their insertion order) and strict reading and writing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/bytes.h"

namespace zelvio {

using Json = nlohmann::ordered_json;

// Parses a whole document of strict UTF-8 text (no byte order mark). Any failure raises FormatError.
Json parseJsonDocument(std::string_view utf8);

// Compact UTF-8 text, object keys in insertion order. A string holding invalid UTF-8 raises FormatError.
std::string dumpJson(const Json& value);

// The same text for a document that holds secrets: written into memory that is wiped when freed (also as it grows),
// and every string of `value` is wiped once written.
SecretString dumpSecretJson(Json&& value);
// Overwrites every string value in the tree (not the keys), before the tree is freed.
void wipeJsonStrings(Json& value) noexcept;

// Typed member access for fromJson readers. Each raises TypeError naming the key (or `what`, as "An account")
// when the value is missing, null or of another JSON type; nothing of the value itself reaches the message.
const Json& requireObject(const Json& value, std::string_view what);
std::string requireString(const Json& object, std::string_view key);
std::int64_t requireInteger(const Json& object, std::string_view key);
// An absent or null member reads as the empty text.
std::string optionalString(const Json& object, std::string_view key);

// The same rules for a member already found (nullptr when absent), so that readers which never
// build a whole tree apply exactly the same checks.
const Json* findMember(const Json& object, std::string_view key);
std::string requireStringMember(const Json* value, std::string_view key);
std::int64_t requireIntegerMember(const Json* value, std::string_view key);
std::string optionalStringMember(const Json* value, std::string_view key);

// Every element of a JSON array read with Item::fromJson, in order; the first failure passes through.
template <class Item>
std::vector<Item> readJsonArray(const Json& array) {
    std::vector<Item> items;
    items.reserve(array.size());
    for (const Json& element : array) items.push_back(Item::fromJson(element));
    return items;
}

// The string "error" member of a server's JSON object answer; nothing for any other body (not JSON included).
std::optional<std::string> jsonErrorText(std::string_view body);

// The checks every document passes before parsing: strict UTF-8, no byte order mark, bounded
// nesting. Raises FormatError.
void checkJsonText(std::string_view utf8);
// The FormatError for a parser failure at `byte`; `numberOutOfRange` for a number beyond a double.
[[noreturn]] void throwJsonSyntaxError(std::size_t byte, bool numberOutOfRange);

}  // namespace zelvio
