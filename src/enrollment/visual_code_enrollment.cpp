#include "enrollment/visual_code_enrollment.h"

#include <syslog.h>

#include <algorithm>
#include <iostream>
#include <mutex>
#include <system_error>
#include <utility>

#include "base/errors.h"
#include "core/zelvio_payload.h"
#include "platform/files.h"

namespace zelvio {
namespace {

constexpr std::string_view kDeviceLinkMagic = "ZLLK";
constexpr std::string_view kSignInMagic = "ZLSI";

bool startsWith(ByteView blob, std::string_view magic) {
    return blob.size() >= magic.size() && std::equal(magic.begin(), magic.end(), blob.begin());
}

bool contains(const std::string& text, std::string_view part) {
    return text.find(part) != std::string::npos;
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += separator;
        out += lines[i];
    }
    return out;
}

VisualEnrollResult failed(VisualEnrollFail fail, std::string message) {
    return {.fail = fail, .message = std::move(message)};
}

// Sign-in and device-link packets: any refusal that is not an expiry is simply invalid, whatever its words.
VisualEnrollResult otherPacketFailure(const FormatError& error) {
    return failed(contains(error.message(), "expired") ? VisualEnrollFail::expired : VisualEnrollFail::invalid,
                  error.message());
}

VisualEnrollFail enrollmentFailKind(const std::string& message) {
    if (contains(message, "expired")) return VisualEnrollFail::expired;
    if (contains(message, "magic") || contains(message, "Unsupported Zelvio") ||
        contains(message, "must be exactly 77")) {
        return VisualEnrollFail::wrongKind;
    }
    return VisualEnrollFail::invalid;
}

}  // namespace

std::string_view visualEnrollFailName(VisualEnrollFail fail) {
    switch (fail) {
        case VisualEnrollFail::noCode:
            return "noCode";
        case VisualEnrollFail::wrongKind:
            return "wrongKind";
        case VisualEnrollFail::expired:
            return "expired";
        case VisualEnrollFail::invalid:
            return "invalid";
    }
    return "invalid";
}

EnrollmentLog systemEnrollmentLog() {
    return {
        .console = [](const std::string& line) { std::cerr << line << '\n'; },
        .log =
            [](const std::string& line) {
                static std::once_flag opened;
                std::call_once(opened, [] { ::openlog("zelvio", LOG_PID, LOG_USER); });
                ::syslog(LOG_INFO, "%s", line.c_str());
            },
    };
}

VisualCodeEnrollment::VisualCodeEnrollment(Clock clock, EnrollmentLog log)
    : clock_(std::move(clock)), log_(std::move(log)) {}

Bytes VisualCodeEnrollment::readPictureFile(const std::filesystem::path& path) {
    return readNamedFile(path, kMaxPictureFileSize);
}

VisualCodeDecodeResult VisualCodeEnrollment::decodeDetailedInWorker(ByteView picture) {
    const VisualCodeDecoder decoder;
    return decoder.decodeDetailed(picture);
}

VisualCodeDecodeResult VisualCodeEnrollment::decodeDetailedFromPath(const std::filesystem::path& capture) {
    Bytes picture = readWholeFile(capture);
    std::error_code ignored;
    std::filesystem::remove(capture, ignored);
    // The picture is the packet in another form, and an enrollment packet carries a key: wiped also when the
    // picture turns out damaged.
    try {
        VisualCodeDecodeResult result = decodeDetailedInWorker(picture);
        secureWipe(picture.data(), picture.size());
        return result;
    } catch (...) {
        secureWipe(picture.data(), picture.size());
        throw;
    }
}

VisualEnrollResult VisualCodeEnrollment::mapDecode(const VisualCodeDecodeResult& decoded) const {
    // Only the search's own figures are logged: never the blob, which may carry a key or a token.
    const std::string diagnostics = joined(decoded.diagnostics.toLines(), " | ");
    if (log_.console) log_.console("zelvio.scan " + diagnostics);
    if (log_.log) log_.log(diagnostics);

    if (!decoded.payload) return failed(VisualEnrollFail::noCode, "No circular code found in frame");
    const ByteView blob = *decoded.payload;
    const std::chrono::system_clock::time_point now = clock_();

    if (startsWith(blob, kDeviceLinkMagic)) {
        try {
            return {.deviceLink = DeviceLinkPayload::decode(blob, now)};
        } catch (const FormatError& error) {
            return otherPacketFailure(error);
        }
    }
    if (startsWith(blob, kSignInMagic)) {
        try {
            return {.scanLogin = ScanLoginPayload::decode(blob, now)};
        } catch (const FormatError& error) {
            return otherPacketFailure(error);
        }
    }
    try {
        return {.account = ZelvioPayload::decode(blob, now)};
    } catch (const FormatError& error) {
        // The packet decoder's messages are fixed texts that name the failed check, never the packet's content.
        if (log_.console) log_.console("zelvio.scan payload: " + error.message());
        if (log_.log) log_.log("payload: " + error.message());
        return failed(enrollmentFailKind(error.message()), error.message());
    }
}

VisualEnrollResult VisualCodeEnrollment::tryDecodeImage(ByteView picture) const {
    return mapDecode(decodeDetailedInWorker(picture));
}

VisualEnrollResult VisualCodeEnrollment::tryDecodePath(const std::filesystem::path& capture) const {
    return mapDecode(decodeDetailedFromPath(capture));
}

AuthAccount VisualCodeEnrollment::decodeImage(ByteView picture) const {
    return accountOf(tryDecodeImage(picture));
}

AuthAccount VisualCodeEnrollment::accountOf(VisualEnrollResult result) {
    if (result.account) return std::move(*result.account);
    throw FormatError(result.message.value_or("No Chirpel-compatible circular code found"));
}

}  // namespace zelvio
