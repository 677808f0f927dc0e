#pragma once
// A value type's JSON object described once: its keys in written order, each with how it is read and written.
// The tree reader, the streaming reader and the writer all walk the same table.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/json.h"

namespace zelvio {

template <class Item>
struct JsonField {
    std::string_view key;
    // Reads a member already found (nullptr: absent); raises TypeError naming `key`.
    void (*read)(Item& item, const Json* member, std::string_view key);
    Json (*write)(const Item& item);
    // Holds a secret (a TOTP seed, a password): readers wipe their copies of it.
    bool secret = false;
};

template <class Item, std::size_t N>
using JsonFields = std::array<JsonField<Item>, N>;

// The members found for each field of a table, in table order (nullptr: absent).
template <std::size_t N>
using JsonMembers = std::array<const Json*, N>;

namespace json_field {

template <auto member>
void requiredString(auto& item, const Json* value, std::string_view key) {
    item.*member = requireStringMember(value, key);
}

template <auto member>
void optionalString(auto& item, const Json* value, std::string_view key) {
    item.*member = optionalStringMember(value, key);
}

template <auto member>
void requiredInteger(auto& item, const Json* value, std::string_view key) {
    item.*member = requireIntegerMember(value, key);
}

template <auto member>
Json plain(const auto& item) {
    return Json(item.*member);
}

}  // namespace json_field

// The index of the field named `key`, or -1.
template <class Item, std::size_t N>
int fieldIndex(const JsonFields<Item, N>& fields, std::string_view key) {
    for (std::size_t i = 0; i < N; ++i) {
        if (fields[i].key == key) return static_cast<int>(i);
    }
    return -1;
}

// Reads the fields in table order, so the first bad key in that order is the one reported.
template <class Item, std::size_t N>
Item readFields(const JsonFields<Item, N>& fields, const JsonMembers<N>& members) {
    Item item{};
    for (std::size_t i = 0; i < N; ++i) fields[i].read(item, members[i], fields[i].key);
    return item;
}

template <class Item, std::size_t N>
Item readFields(const JsonFields<Item, N>& fields, const Json& object) {
    JsonMembers<N> members{};
    for (std::size_t i = 0; i < N; ++i) members[i] = findMember(object, fields[i].key);
    return readFields(fields, members);
}

template <class Item, std::size_t N>
Json writeFields(const JsonFields<Item, N>& fields, const Item& item) {
    Json object = Json::object();
    for (const JsonField<Item>& field : fields) object[std::string(field.key)] = field.write(item);
    return object;
}

}  // namespace zelvio
