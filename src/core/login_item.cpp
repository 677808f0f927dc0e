/*
 * Converts a login to and from a JSON object through one table of fields, and makes ids for new
 * logins. Reading first insists on an object, then looks up the table's keys in it.
 */
#include "core/login_item.h"

#include "base/bytes.h"
#include "crypto/random.h"

namespace zelvio {

using namespace json_field;

// Row order sets the order of keys written and which bad key is reported first.
const JsonFields<LoginItem, 6> LoginItem::kFields = {{
    {"id", requiredString<&LoginItem::id>, plain<&LoginItem::id>},
    {"title", optionalString<&LoginItem::title>, plain<&LoginItem::title>},
    {"username", optionalString<&LoginItem::username>, plain<&LoginItem::username>},
    {"password", optionalString<&LoginItem::password>, plain<&LoginItem::password>, true},
    {"url", optionalString<&LoginItem::url>, plain<&LoginItem::url>},
    {"note", optionalString<&LoginItem::note>, plain<&LoginItem::note>},
}};

Json LoginItem::toJson() const {
    return writeFields(kFields, *this);
}

LoginItem LoginItem::fromJson(const Json& object) {
    requireObject(object, kWhat);
    return readFields(kFields, object);
}

std::string LoginItem::newId() {
    return toHex(randomBytes(16));
}

}  // namespace zelvio
