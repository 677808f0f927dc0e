#include "core/login_item.h"

#include "base/bytes.h"
#include "crypto/random.h"

namespace zelvio {

Json LoginItem::toJson() const {
    return Json{
        {"id", id}, {"title", title}, {"username", username}, {"password", password}, {"url", url}, {"note", note},
    };
}

LoginItem LoginItem::fromJson(const Json& object) {
    requireObject(object, "A login");
    return LoginItem{
        .id = requireString(object, "id"),
        .title = optionalString(object, "title"),
        .username = optionalString(object, "username"),
        .password = optionalString(object, "password"),
        .url = optionalString(object, "url"),
        .note = optionalString(object, "note"),
    };
}

std::string LoginItem::newId() {
    return toHex(randomBytes(16));
}

}  // namespace zelvio
