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
    requireObject(object, kWhat);
    Members members{};
    for (std::size_t i = 0; i < kKeys.size(); ++i) members[i] = findMember(object, kKeys[i]);
    return fromMembers(members);
}

LoginItem LoginItem::fromMembers(const Members& members) {
    return LoginItem{
        .id = requireStringMember(members[0], kKeys[0]),
        .title = optionalStringMember(members[1], kKeys[1]),
        .username = optionalStringMember(members[2], kKeys[2]),
        .password = optionalStringMember(members[3], kKeys[3]),
        .url = optionalStringMember(members[4], kKeys[4]),
        .note = optionalStringMember(members[5], kKeys[5]),
    };
}

std::string LoginItem::newId() {
    return toHex(randomBytes(16));
}

}  // namespace zelvio
