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
    requireObject(object, "An account");
    // Designated initialisers evaluate in order, so the first bad key in field order is the one reported.
    return AuthAccount{
        .id = requireString(object, "id"),
        .issuer = requireString(object, "issuer"),
        .label = requireString(object, "label"),
        .secret = requireString(object, "secret"),
        .algorithm = parseTotpAlgorithm(requireString(object, "algorithm")),
        .digits = requireInteger(object, "digits"),
        .period = requireInteger(object, "period"),
    };
}

}  // namespace zelvio
