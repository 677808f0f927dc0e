#pragma once
// The document-level reading rules of a vault, shared by the tree reader and the streaming reader.

#include "base/errors.h"
#include "core/json.h"
#include "core/vault_contents.h"

namespace zelvio::vault_document {

inline bool isReadableVersion(const Json* version) {
    return version != nullptr && version->is_number_integer() && (*version == 1 || *version == 2);
}

// `readAccounts` and `readLogins` read the elements of the two arrays, only once the checks before
// them have passed, so the first failing rule in reading order is the one reported.
template <class ReadAccounts, class ReadLogins>
VaultContents read(const Json* version, bool accountsIsArray, ReadAccounts readAccounts, bool loginsIsArray,
                   ReadLogins readLogins) {
    if (!isReadableVersion(version)) throw FormatError("Unsupported vault version");
    if (!accountsIsArray) throw FormatError("Invalid vault contents");
    VaultContents contents;
    contents.accounts = readAccounts();
    // Version 1 has no logins; anything but an array reads as none.
    if (loginsIsArray) contents.logins = readLogins();
    return contents;
}

}  // namespace zelvio::vault_document
