// Any bytes as a recovery kit file, a backup envelope and a token rotation answer: only the documented errors may
// come out, and a kit that is accepted reads back the same from the kit text written for it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/errors.h"
#include "security/backup_credentials.h"
#include "security/backup_envelope.h"
#include "security/zelvio_backup_http_api.h"

namespace {

using namespace zelvio;

void readKit(std::string_view text) {
    BackupCredentials credentials;
    try {
        credentials = BackupCredentials::fromRecoveryKit(text);
    } catch (const FormatError&) {
        return;
    }
    const SecretString written = credentials.toRecoveryKit("https://auth.vesk.test/api/zelvio/backups");
    if (BackupCredentials::fromRecoveryKit(std::string_view(written.data(), written.size())) != credentials)
        std::abort();
}

template <class Read>
void readAnswer(const Read& read) {
    try {
        read();
    } catch (const FormatError&) {
    } catch (const TypeError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    readKit(text);
    readAnswer([text] { BackupEnvelope::fromJsonBody(text); });
    readAnswer([text] { readRotatedRevision(text); });
    return 0;
}
