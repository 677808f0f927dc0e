/*
 * Reads and writes an account as a JSON object through one table, so both directions share the
 * same keys.
 */
#include "core/auth_account.h"

namespace zelvio {

using namespace json_field;

const JsonFields<AuthAccount, 7> AuthAccount::kFields = {{
    {"id", requiredString<&AuthAccount::id>, plain<&AuthAccount::id>},
    {"issuer", requiredString<&AuthAccount::issuer>, plain<&AuthAccount::issuer>},
    {"label", requiredString<&AuthAccount::label>, plain<&AuthAccount::label>},
    {"secret", requiredString<&AuthAccount::secret>, plain<&AuthAccount::secret>, true},
    {"algorithm",
     [](AuthAccount& account, const Json* value, std::string_view key) {
         // The type check comes first, so a missing or non-text value raises TypeError before any
         // name is parsed.
         account.algorithm = parseTotpAlgorithm(requireStringMember(value, key));
     },
     [](const AuthAccount& account) { return Json(wireName(account.algorithm)); }},
    {"digits", requiredInteger<&AuthAccount::digits>, plain<&AuthAccount::digits>},
    {"period", requiredInteger<&AuthAccount::period>, plain<&AuthAccount::period>},
}};

Json AuthAccount::toJson() const {
    return writeFields(kFields, *this);
}

AuthAccount AuthAccount::fromJson(const Json& object) {
    // Checked before the table is applied; an array, say, raises a TypeError that begins with "An
    // account".
    requireObject(object, kWhat);
    return readFields(kFields, object);
}

}  // namespace zelvio
