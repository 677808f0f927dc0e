/*
 * Follows a picture from its bytes to a sorted result. The circle in the picture yields a packet,
 * the packet's leading bytes select the enrollment, sign-in or device-link decoder, and a refusal
 * becomes a fail kind with a message. Console and log output are captured next to each result,
 * because the number and wording of those lines are part of the behaviour. The strict call,
 * decodeImage, turns each result without an account into an error, while the path variant also
 * deletes the file it was given. The clock is fixed through an injected function.
 */
#include "enrollment/visual_code_enrollment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "support/sample_packets.h"
#include "support/temp_dir.h"
#include "visual_code/image_io.h"

namespace zelvio {
namespace {

using std::chrono::system_clock;

using testing::circlePng;
using testing::deviceLinkPacket;
using testing::enrollmentPacket;
using testing::signInPacket;
using testing::withByte;
constexpr std::uint32_t kIssued = testing::kSampleIssued;
const system_clock::time_point kNow = testing::kSampleNow;

// What one enrollment object wrote to its console and its diagnostic log.
struct Recorded {
    std::vector<std::string> console;
    std::vector<std::string> log;

    // Counting by prefix lets a test check how many lines belong to the scan as a whole and how
    // many of those report a refused payload, since the second prefix extends the first.
    long consoleLinesStartingWith(std::string_view prefix) const {
        return std::count_if(console.begin(), console.end(),
                             [&](const std::string& line) { return line.starts_with(prefix); });
    }
};

// Both callbacks hold a reference to recorded, so it must outlive the returned object. Each test
// therefore declares its Recorded first.
VisualCodeEnrollment enrollmentRecordingTo(Recorded& recorded) {
    return VisualCodeEnrollment(
        [] { return kNow; }, EnrollmentLog{
                                 .console = [&recorded](const std::string& line) { recorded.console.push_back(line); },
                                 .log = [&recorded](const std::string& line) { recorded.log.push_back(line); },
                             });
}

Bytes blankPng() {
    // The pixel buffer has to match the dimensions at three bytes per pixel: 300 * 200 * 3 =
    // 180000 bytes, all 255 for white.
    return encodePng(RgbImage{300, 200, std::vector<std::uint8_t>(std::size_t{300} * 200 * 3, 255)});
}

// An enrollment circle cut off before its end: the picture decoder fails on it.
Bytes damagedPng() {
    Bytes png = circlePng(enrollmentPacket());
    png.resize(png.size() / 2);
    return png;
}

// Qt's words for data it cannot decode.
constexpr const char* kDamagedPicture = "Unable to read image data";

// At most one part of a result may be set. The first three values name that part, and fail means
// that none of them is.
enum class Kind { account, scanLogin, deviceLink, fail };

// fail and message stay empty in rows that succeed, which asserts that an accepted picture carries
// neither.
struct PictureCase {
    const char* what;
    Bytes picture;
    Kind kind;
    std::optional<VisualEnrollFail> fail;
    std::optional<std::string> message;
    bool payloadLine;  // an enrollment packet was refused
};

TEST(VisualCodeEnrollmentTest, SortsEachPictureByItsPacket) {
    // The rows at kIssued + 6 and kIssued + 5 lie on either side of the expiry limit: the first is
    // accepted, the second is refused. A packet whose magic belongs to no known kind goes to the
    // enrollment decoder, so its refusal is worded as an enrollment error and sorted as wrongKind.
    // In the UTF-8 row, 0xC3 announces a two-byte character, but no valid second byte follows.
    const std::vector<PictureCase> cases = {
        {"enrollment", circlePng(enrollmentPacket()), Kind::account, {}, {}, false},
        {"enrollment expiring later",
         circlePng(enrollmentPacket({.expiresAt = kIssued + 6})),
         Kind::account,
         {},
         {},
         false},
        {"expired enrollment", circlePng(enrollmentPacket({.expiresAt = kIssued + 5})), Kind::fail,
         VisualEnrollFail::expired, "Zelvio payload has expired", true},
        {"enrollment version 2", circlePng(withByte(enrollmentPacket(), 4, 2)), Kind::fail, VisualEnrollFail::wrongKind,
         "Unsupported Zelvio payload version", true},
        {"no known magic", circlePng(withByte(enrollmentPacket(), 0, 'Q')), Kind::fail, VisualEnrollFail::wrongKind,
         "Invalid Zelvio payload magic", true},
        {"bad UTF-8 label", circlePng(withByte(enrollmentPacket(), 39 + 4, 0xC3)), Kind::fail,
         VisualEnrollFail::invalid, "Invalid UTF-8 in Zelvio payload", true},
        {"bad period", circlePng(withByte(enrollmentPacket(), 7, 14)), Kind::fail, VisualEnrollFail::invalid,
         "Invalid Zelvio TOTP period", true},
        {"sign-in", circlePng(signInPacket()), Kind::scanLogin, {}, {}, false},
        // Its messages share words with the enrollment refusals that mean "another kind"; here they do not.
        {"sign-in version 2", circlePng(withByte(signInPacket(), 4, 2)), Kind::fail, VisualEnrollFail::invalid,
         "Unsupported Zelvio sign-in version", false},
        {"expired sign-in", circlePng(signInPacket(kIssued - 60)), Kind::fail, VisualEnrollFail::expired,
         "Zelvio sign-in request has expired", false},
        {"device link", circlePng(deviceLinkPacket()), Kind::deviceLink, {}, {}, false},
        {"device link version 2", circlePng(withByte(deviceLinkPacket(), 4, 2)), Kind::fail, VisualEnrollFail::invalid,
         "Unsupported Zelvio device-link version", false},
        {"expired device link", circlePng(deviceLinkPacket(kIssued - 120)), Kind::fail, VisualEnrollFail::expired,
         "Zelvio device-link has expired", false},
        {"blank page", blankPng(), Kind::fail, VisualEnrollFail::noCode, "No circular code found in frame", false},
        {"not a picture", Bytes{'n', 'o', 'p', 'e'}, Kind::fail, VisualEnrollFail::noCode,
         "No circular code found in frame", false},
    };
    for (const PictureCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh for each row, because the line counts below are totals.
        Recorded recorded;
        const VisualEnrollResult result = enrollmentRecordingTo(recorded).tryDecodeImage(c.picture);

        // All three parts are tested in each row, not only the expected one, so a result that
        // fills two of them is caught.
        EXPECT_EQ(result.account.has_value(), c.kind == Kind::account);
        EXPECT_EQ(result.scanLogin.has_value(), c.kind == Kind::scanLogin);
        EXPECT_EQ(result.deviceLink.has_value(), c.kind == Kind::deviceLink);
        EXPECT_EQ(result.fail, c.fail);
        EXPECT_EQ(result.message, c.message);

        // One line describes the scan itself and is written even when no code is found. A refused
        // enrollment packet adds a second line; refused sign-in and device-link packets do not,
        // although they fail too.
        EXPECT_EQ(recorded.consoleLinesStartingWith("zelvio.scan "), c.payloadLine ? 2 : 1);
        EXPECT_EQ(recorded.consoleLinesStartingWith("zelvio.scan payload: "), c.payloadLine ? 1 : 0);
        ASSERT_EQ(recorded.log.size(), recorded.console.size());
        // Log and console carry the same text, and only the console copy has the "zelvio.scan "
        // prefix.
        EXPECT_EQ(recorded.console.front(), "zelvio.scan " + recorded.log.front());
        if (c.payloadLine) {
            EXPECT_EQ(recorded.console.back(), "zelvio.scan payload: " + *c.message);
            EXPECT_EQ(recorded.log.back(), "payload: " + *c.message);
        }
    }
}

// The sorting test looks only at which part is set; this one looks inside, so a decoder that mixed
// up fields would be noticed.
TEST(VisualCodeEnrollmentTest, ReadsThePacketsContent) {
    Recorded recorded;
    const VisualCodeEnrollment enrollment = enrollmentRecordingTo(recorded);

    const AuthAccount account = enrollment.decodeImage(circlePng(enrollmentPacket()));
    EXPECT_EQ(account.issuer, "Acme");
    EXPECT_EQ(account.label, "ann@example.com");
    EXPECT_EQ(account.secret, "JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
    EXPECT_EQ(account.period, 30);
    // The key never reaches a log line.
    for (const std::string& line : recorded.console) EXPECT_EQ(line.find(account.secret), std::string::npos);

    const VisualEnrollResult signIn = enrollment.tryDecodeImage(circlePng(signInPacket()));
    // Asserted rather than expected, since the next lines dereference the optional.
    ASSERT_TRUE(signIn.scanLogin);
    EXPECT_EQ(signIn.scanLogin->relyingPartyId(), 3);
    EXPECT_EQ(signIn.scanLogin->expiresAt(), kIssued + 60);

    const VisualEnrollResult link = enrollment.tryDecodeImage(circlePng(deviceLinkPacket()));
    ASSERT_TRUE(link.deviceLink);
    EXPECT_EQ(link.deviceLink->token(), SecretBytes(32, 0x22));
}

// A circle always carries 77 bytes, so shorter blobs are handed to mapDecode directly.
TEST(VisualCodeEnrollmentTest, SortsShortBlobsAndJoinsTheDiagnostics) {
    struct Case {
        const char* what;
        Bytes blob;
        VisualEnrollFail fail;
        std::string message;
    };
    // Four bytes of magic are enough to choose the sign-in or device-link decoder, whose length
    // error is then sorted as invalid. "ZLL" is one byte short of that and falls through to the
    // enrollment decoder, where a wrong length counts as wrongKind, just as it does for a blob
    // that starts with the enrollment magic.
    const std::vector<Case> cases = {
        {"short enrollment blob", Bytes{'Z', 'E', 'L', 'V', 1}, VisualEnrollFail::wrongKind,
         "Zelvio payload must be exactly 77 bytes"},
        {"three bytes of a device-link magic", Bytes{'Z', 'L', 'L'}, VisualEnrollFail::wrongKind,
         "Zelvio payload must be exactly 77 bytes"},
        {"short device link", Bytes{'Z', 'L', 'L', 'K'}, VisualEnrollFail::invalid,
         "Zelvio device-link payload must be exactly 77 bytes"},
        {"short sign-in", Bytes{'Z', 'L', 'S', 'I', 1}, VisualEnrollFail::invalid,
         "Zelvio sign-in payload must be exactly 77 bytes"},
    };
    VisualCodeDecodeResult decoded;
    decoded.diagnostics.stage = VisualCodeStage::ok;
    decoded.diagnostics.bestTripleError = 0.25;
    const std::vector<std::string> lines = decoded.diagnostics.toLines();
    // The loop indexes these three lines, so a different count has to stop the test here.
    ASSERT_EQ(lines.size(), 3U);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recorded recorded;
        // Only the payload changes between rows; the diagnostics are shared, which is why the
        // expected first log line is the same for each.
        decoded.payload = SecretBytes(c.blob.begin(), c.blob.end());
        const VisualEnrollResult result = enrollmentRecordingTo(recorded).mapDecode(decoded);
        EXPECT_EQ(result.fail, c.fail);
        EXPECT_EQ(result.message, c.message);
        ASSERT_FALSE(recorded.log.empty());
        // Several diagnostic lines are joined into a single log entry, keeping one scan to one
        // entry.
        EXPECT_EQ(recorded.log.front(), lines[0] + " | " + lines[1] + " | " + lines[2]);
    }
}

TEST(VisualCodeEnrollmentTest, DecodeImageRaisesForEveryResultWithoutAnAccount) {
    // Sign-in and device-link pictures decode correctly and carry no message of their own, so
    // decodeImage supplies a general one. For failed results the stored message is passed on
    // unchanged, and the damaged picture's error comes straight from the picture decoder.
    const struct {
        const char* what;
        Bytes picture;
        std::string message;
    } cases[] = {
        {"sign-in", circlePng(signInPacket()), "No Chirpel-compatible circular code found"},
        {"device link", circlePng(deviceLinkPacket()), "No Chirpel-compatible circular code found"},
        {"expired enrollment", circlePng(enrollmentPacket({.expiresAt = kIssued})), "Zelvio payload has expired"},
        {"blank page", blankPng(), "No circular code found in frame"},
        {"damaged picture", damagedPng(), kDamagedPicture},
    };
    Recorded recorded;
    const VisualCodeEnrollment enrollment = enrollmentRecordingTo(recorded);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            enrollment.decodeImage(c.picture);
            // Reached only when decodeImage returns; without it, a call that failed to raise would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const FormatError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
    }
}

// A damaged picture is no result to sort: the call fails with the picture decoder's error, and nothing is logged.
TEST(VisualCodeEnrollmentTest, ADamagedPictureRaisesThePictureDecodersError) {
    Recorded recorded;
    const VisualCodeEnrollment enrollment = enrollmentRecordingTo(recorded);
    try {
        enrollment.tryDecodeImage(damagedPng());
        ADD_FAILURE() << "no error";
    } catch (const FormatError& error) {
        EXPECT_EQ(error.message(), kDamagedPicture);
    }
    // The error leaves before there is any scan to describe, unlike the "not a picture" case,
    // which does produce a result and a line.
    EXPECT_TRUE(recorded.console.empty());
    EXPECT_TRUE(recorded.log.empty());
}

// Covers the three ways out of tryDecodePath: an account, a result without one, and an exception.
// The file has to be gone after each, so the deletion must not depend on a normal return.
TEST(VisualCodeEnrollmentTest, DecodePathDeletesTheCaptureWhateverItHolds) {
    const testing::TempDir dir;
    enum class Outcome { account, noAccount, raises };
    const struct {
        const char* what;
        Bytes picture;
        Outcome outcome;
    } cases[] = {{"circle", circlePng(enrollmentPacket()), Outcome::account},
                 {"blank page", blankPng(), Outcome::noAccount},
                 {"damaged picture", damagedPng(), Outcome::raises}};
    Recorded recorded;
    const VisualCodeEnrollment enrollment = enrollmentRecordingTo(recorded);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path capture = dir.path() / "capture.png";
        // The stream is a temporary and closes at the end of this statement, so the data is on
        // disk before the path is read. The same name is used for each row, which works because
        // the previous capture was removed.
        std::ofstream(capture, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.picture.data()), static_cast<std::streamsize>(c.picture.size()));
        if (c.outcome == Outcome::raises) {
            EXPECT_THROW(enrollment.tryDecodePath(capture), FormatError);
        } else {
            EXPECT_EQ(enrollment.tryDecodePath(capture).account.has_value(), c.outcome == Outcome::account);
        }
        EXPECT_FALSE(std::filesystem::exists(capture));
    }
}

TEST(VisualCodeEnrollmentTest, AMissingCaptureRaisesNamingTheFile) {
    const testing::TempDir dir;
    const std::filesystem::path missing = dir.path() / "gone.png";
    Recorded recorded;
    try {
        enrollmentRecordingTo(recorded).tryDecodePath(missing);
        ADD_FAILURE() << "no error";
    } catch (const FileSystemError& error) {
        // The message must contain the path, as the caller learns from it which capture was
        // missing. The error type also differs from the FormatError of an unreadable picture.
        EXPECT_NE(error.message().find(missing.string()), std::string::npos) << error.message();
    }
    EXPECT_TRUE(recorded.console.empty());
}

// The names are compared as literal text, so renaming an enumerator does not silently change the
// strings that other code may print or store.
TEST(VisualCodeEnrollmentTest, NamesEveryFailKind) {
    EXPECT_EQ(visualEnrollFailName(VisualEnrollFail::noCode), "noCode");
    EXPECT_EQ(visualEnrollFailName(VisualEnrollFail::wrongKind), "wrongKind");
    EXPECT_EQ(visualEnrollFailName(VisualEnrollFail::expired), "expired");
    EXPECT_EQ(visualEnrollFailName(VisualEnrollFail::invalid), "invalid");
}

}  // namespace
}  // namespace zelvio
