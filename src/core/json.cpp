/*
 * Parses and writes JSON and reads typed members, with errors that name the key and the type found
 * but not the value. parseJsonDocument runs checkJsonText before the parser and turns the parser's
 * exceptions into FormatError. The readers that take an object look the key up with findMember and
 * pass the pointer, null for an absent key, to the matching reader that takes a value, where the
 * rules are applied. dumpSecretJson is the writer for secrets and wipes its input and working
 * storage.
 */
#include "core/json.h"

#include <limits>
#include <new>

#include "base/errors.h"
#include "base/utf8.h"

namespace zelvio {
namespace {

// Copying and writing JSON recurse once per level, so hostile nesting would exhaust the stack.
constexpr int kMaxDepth = 256;

// The parser keeps non-negative integers as unsigned 64-bit numbers, so 9223372036854775808, one
// above the int64 limit, still counts as an integer there. Converted to int64 it would turn
// negative.
bool isUnsignedBeyondInt64(const Json& value) {
    return value.is_number_unsigned() &&
           value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
}

std::string describeType(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
            return "an integer";
        case Json::value_t::number_unsigned:
            return isUnsignedBeyondInt64(value) ? "an integer out of range" : "an integer";
        case Json::value_t::number_float:
            return "a floating-point number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

std::string quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

[[noreturn]] void throwMistyped(const std::string& subject, std::string_view expected, const Json& found) {
    throw TypeError(subject + " must be " + std::string(expected) + ", found " + describeType(found));
}

// Deepest nesting of arrays and objects, found in one pass outside string literals; much cheaper
// than a per-event callback of the parser.
int nestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the character after a backslash, so an escaped quote does not end the string
            // and brackets behind it stay uncounted.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            // A stray closer can take depth below zero. The parser stops at that closer, so the
            // nesting after it does not matter.
            --depth;
        }
    }
    return deepest;
}

}  // namespace

void checkJsonText(std::string_view utf8) {
    if (!isValidUtf8(utf8)) throw FormatError("Invalid JSON: not UTF-8 text");
    // The parser would skip a byte order mark silently; a document carrying one was not written by us.
    if (utf8.starts_with("\xEF\xBB\xBF")) throw FormatError("Invalid JSON: unexpected byte order mark");
    // 256 levels pass and 257 raise, before the parser builds anything.
    if (nestingDepth(utf8) > kMaxDepth) throw FormatError("Invalid JSON: nested too deeply");
}

void throwJsonSyntaxError(std::size_t byte, bool numberOutOfRange) {
    if (numberOutOfRange) throw FormatError("Invalid JSON: number out of range");
    // The parser's own text quotes the offending input, which may be secret; the position is enough.
    throw FormatError("Invalid JSON: syntax error at byte " + std::to_string(byte));
}

Json parseJsonDocument(std::string_view utf8) {
    checkJsonText(utf8);
    try {
        return Json::parse(utf8.begin(), utf8.end());
    } catch (const Json::parse_error& error) {
        throwJsonSyntaxError(error.byte, false);
    } catch (const Json::out_of_range&) {
        // Raised for a number such as 1e999. No position is passed on, and the 0 is ignored
        // because the flag is set.
        throwJsonSyntaxError(0, true);
    }
}

std::string dumpJson(const Json& value) {
    try {
        // Compact output; strict makes a string with invalid UTF-8 raise instead of being altered
        // silently.
        return value.dump(-1, ' ', false, Json::error_handler_t::strict);
    } catch (const Json::type_error&) {
        throw FormatError("Invalid JSON: a string is not UTF-8 text");
    }
}

// Uses value up: its strings are wiped on return and on every exception, so the caller must not
// read them afterwards.
SecretString dumpSecretJson(Json&& value) {
    using Serializer = nlohmann::detail::serializer<Json>;
    // The serializer escapes each string through a buffer of its own, so it lives in storage wiped afterwards.
    alignas(Serializer) unsigned char storage[sizeof(Serializer)];
    // Declared before the serializer is built, so the wiping also happens when building or dumping
    // throws.
    struct Wipe {
        unsigned char* storage;
        Json& value;
        ~Wipe() {
            secureWipe(storage, sizeof(Serializer));
            wipeJsonStrings(value);
        }
    } wipe{storage, value};

    SecretString text;
    auto* serializer = new (storage)
        Serializer(nlohmann::detail::output_adapter<char, SecretString>(text), ' ', Json::error_handler_t::strict);
    try {
        // Neither indented nor escaped to ASCII, the same form dumpJson writes.
        serializer->dump(value, false, false, 0);
    } catch (const Json::type_error&) {
        // An object made by placement new is not destroyed automatically, so every way out does it
        // by hand, and before Wipe overwrites its bytes.
        serializer->~Serializer();
        throw FormatError("Invalid JSON: a string is not UTF-8 text");
    } catch (...) {
        serializer->~Serializer();
        throw;
    }
    serializer->~Serializer();
    return text;
}

// Through get_ptr and the containers themselves: the checked accessors and iterators may throw.
void wipeJsonStrings(Json& value) noexcept {
    if (auto* text = value.get_ptr<Json::string_t*>()) {
        wipeString(*text);
    } else if (auto* object = value.get_ptr<Json::object_t*>()) {
        // Only string values are wiped, at any depth; member names and numbers stay as they are.
        for (auto& member : *object) wipeJsonStrings(member.second);
    } else if (auto* array = value.get_ptr<Json::array_t*>()) {
        for (Json& child : *array) wipeJsonStrings(child);
    }
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) throwMistyped(std::string(what), "a JSON object", value);
    return value;
}

// The pointer leads into the object itself, so it holds only while the object lives and the member
// is not removed.
const Json* findMember(const Json& object, std::string_view key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::string requireStringMember(const Json* value, std::string_view key) {
    if (value == nullptr) throw TypeError("Missing " + quoted(key));
    if (!value->is_string()) throwMistyped(quoted(key), "a string", *value);
    return value->get<std::string>();
}

std::int64_t requireIntegerMember(const Json* value, std::string_view key) {
    if (value == nullptr) throw TypeError("Missing " + quoted(key));
    // is_number_integer is true for unsigned values too, hence the extra range check. 5.0 is a
    // floating-point number and is refused.
    if (!value->is_number_integer() || isUnsignedBeyondInt64(*value)) {
        throwMistyped(quoted(key), "an integer", *value);
    }
    return value->get<std::int64_t>();
}

std::string optionalStringMember(const Json* value, std::string_view key) {
    // Absent and null both give an empty string, so callers cannot tell them from "". Any other
    // type still raises.
    if (value == nullptr || value->is_null()) return {};
    if (!value->is_string()) throwMistyped(quoted(key), "a string", *value);
    return value->get<std::string>();
}

std::string requireString(const Json& object, std::string_view key) {
    return requireStringMember(findMember(object, key), key);
}

std::int64_t requireInteger(const Json& object, std::string_view key) {
    return requireIntegerMember(findMember(object, key), key);
}

std::string optionalString(const Json& object, std::string_view key) {
    return optionalStringMember(findMember(object, key), key);
}

std::optional<std::string> jsonErrorText(std::string_view body) {
    try {
        const Json document = parseJsonDocument(body);
        // {"error":"busy"} gives "busy"; an array, a missing member or {"error":5} gives no text.
        const Json* error = document.is_object() ? findMember(document, "error") : nullptr;
        if (error != nullptr && error->is_string()) return error->get<std::string>();
    } catch (const FormatError&) {
        // Not JSON: no text.
    }
    return std::nullopt;
}

}  // namespace zelvio
