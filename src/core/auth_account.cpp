#include "core/auth_account.h"

namespace zelvio {

Json AuthAccount::toJson() const {
    return Json{
        {"id", id},
        {"issuer", issuer},
        {"label", label},
        {"secret", secret},
        {"algorithm", wireName(algorithm)},
        {"digits", digits},
        {"period", period},
    };
}

AuthAccount AuthAccount::fromJson(const Json& object) {
    requireObject(object, kWhat);
    Members members{};
    for (std::size_t i = 0; i < kKeys.size(); ++i) members[i] = findMember(object, kKeys[i]);
    return fromMembers(members);
}

AuthAccount AuthAccount::fromMembers(const Members& members) {
    // Designated initialisers evaluate in order, so the first bad key in field order is the one reported.
    return AuthAccount{
        .id = requireStringMember(members[0], kKeys[0]),
        .issuer = requireStringMember(members[1], kKeys[1]),
        .label = requireStringMember(members[2], kKeys[2]),
        .secret = requireStringMember(members[3], kKeys[3]),
        .algorithm = parseTotpAlgorithm(requireStringMember(members[4], kKeys[4])),
        .digits = requireIntegerMember(members[5], kKeys[5]),
        .period = requireIntegerMember(members[6], kKeys[6]),
    };
}

}  // namespace zelvio
