#pragma once
// The one way the app reads a circular code from a picture: decode the circle with a fresh decoder, log the
// decoder's diagnostics, and sort the 77-byte blob by its magic into a device-link, sign-in or enrollment
// packet, or say why nothing usable was read.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "core/auth_account.h"
#include "device_link/device_link_payload.h"
#include "scan_login/scan_login_payload.h"
#include "visual_code/decoder.h"

namespace zelvio {

enum class VisualEnrollFail { noCode, wrongKind, expired, invalid };

// The largest picture file read from a path a user gave: far above any photo or screenshot.
inline constexpr std::size_t kMaxPictureFileSize = std::size_t{64} << 20;

// "noCode", "wrongKind", "expired", "invalid".
std::string_view visualEnrollFailName(VisualEnrollFail fail);

// Exactly one of scanLogin, deviceLink and account on success; fail and message otherwise. Every field has an
// initialiser so that designated initialisers may name only some of them.
struct VisualEnrollResult {
    std::optional<ScanLoginPayload> scanLogin{};
    std::optional<DeviceLinkPayload> deviceLink{};
    std::optional<VisualEnrollFail> fail{};
    std::optional<AuthAccount> account{};
    std::optional<std::string> message{};
};

// Where the diagnostics go: `console` gets the line with the "zelvio.scan " prefix, `log` without it.
struct EnrollmentLog {
    std::function<void(const std::string&)> console;
    std::function<void(const std::string&)> log;
};

// Standard error for the console, syslog for the diagnostic log.
EnrollmentLog systemEnrollmentLog();

class VisualCodeEnrollment {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    VisualCodeEnrollment(Clock clock, EnrollmentLog log);

    // A picture whose path came from outside (readNamedFile's rules, at most kMaxPictureFileSize). Blocking.
    static Bytes readPictureFile(const std::filesystem::path& path);

    // Each decode uses a fresh decoder: calls never share decoder state. Blocking: run it off the UI thread. A
    // damaged picture raises the picture decoder's FormatError (no result, nothing logged).
    static VisualCodeDecodeResult decodeDetailedInWorker(ByteView picture);
    // Reads the whole file, deletes it (a failed delete is ignored), then decodes. A file that cannot be read
    // raises the file system's error.
    static VisualCodeDecodeResult decodeDetailedFromPath(const std::filesystem::path& capture);

    // The sorting step: logs the diagnostics, then sorts the blob by its magic and decodes the packet with
    // the clock's time. Errors other than packet format errors reach the caller.
    VisualEnrollResult mapDecode(const VisualCodeDecodeResult& decoded) const;

    VisualEnrollResult tryDecodeImage(ByteView picture) const;
    VisualEnrollResult tryDecodePath(const std::filesystem::path& capture) const;
    // The account of an enrollment packet; any other result raises FormatError with its message, or
    // "No Chirpel-compatible circular code found" when it has none (a sign-in or device-link circle).
    AuthAccount decodeImage(ByteView picture) const;
    // The account of `result`, or the FormatError decodeImage raises for it.
    static AuthAccount accountOf(VisualEnrollResult result);

private:
    Clock clock_;
    EnrollmentLog log_;
};

}  // namespace zelvio
