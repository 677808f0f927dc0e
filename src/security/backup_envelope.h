#pragma once
// The stored cloud copy as the backup service reports it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "base/bytes.h"

namespace zelvio {

struct BackupEnvelope {
    Bytes encryptedBlob;  // the sealed export file, exactly as uploaded
    std::int64_t revision = 0;
    std::optional<std::chrono::system_clock::time_point> createdAt;

    bool operator==(const BackupEnvelope&) const = default;

    // A JSON object with "encryptedBlob" (standard Base64), an integer "revision" and optional ISO 8601 "createdAt"
    // and "updatedAt" strings (null or absent allowed; one that does not parse gives no time). A body that is not
    // JSON raises the parser's FormatError; a blob that is not a string FormatError "Backup server omitted encrypted
    // data"; not an object, a non-integer revision or a non-string time TypeError.
    static BackupEnvelope fromJsonBody(std::string_view body);
};

}  // namespace zelvio
