#pragma once
// The cloud backup service on the authentication host. Every request names its copy with X-Zelvio-Vault-Id and
// opens it with "Authorization: Bearer <token>":
//   GET    /api/zelvio/backups               200 the envelope; 404 no copy this vault id and token open
//   PUT    /api/zelvio/backups               {"encryptedBlob": base64}; If-Match "*" creates (201, 409 when
//                                            anything is stored under the id), If-Match "<revision>" replaces
//                                            (200, 404, 409 at another revision)
//   DELETE /api/zelvio/backups               If-Match "<revision>": 204, 404, 409
//   POST   /api/zelvio/backups/rotate-token  {"newToken": token}, If-Match "<revision>": 200 {"revision": n}, 404,
//                                            409; from then on only the new token opens the copy
// The envelope is {"encryptedBlob", "revision", "createdAt", "updatedAt"} (ISO 8601 UTC). Every change gives a
// new revision. A refusal is {"error": text}; the app shows the text as it is, so it is a sentence: 400 for a
// malformed request, 428 without If-Match, 413 for a body over kMaxBackupRequestBody.

#include <cstddef>
#include <memory>

#include "backup_store.h"
#include "virtual_hosts.h"

namespace zelvio::devserver {

// The app's largest copy (8 MiB sealed) in base64, 10.7 MiB, and its JSON: thousands of accounts and logins fit in
// far less.
inline constexpr std::size_t kMaxBackupRequestBody = std::size_t{12} << 20;

void addBackupApi(VirtualHosts& hosts, const std::shared_ptr<BackupStore>& store);

}  // namespace zelvio::devserver
