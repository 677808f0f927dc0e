// zelvio-cli render, decode and enroll end to end: the rendered circle reads back turned and mirrored, each
// packet kind and failure kind is reported with the documented exit codes and JSON, decode --debug-image writes
// its pictures, and enroll adds the account of a circle or an import link to the vault.

#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include <sys/stat.h>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/base64.h"
#include "base/bytes.h"
#include "core/json.h"
#include "device_link/device_link_payload.h"
#include "support/cli_run.h"
#include "support/temp_dir.h"
#ifdef ZELVIO_SCENES
#include "visual_code_scenes.h"
#endif

namespace zelvio {
namespace {

// Runs zelvio-cli through a shell and checks its exit codes, both output streams and the files it
// leaves. The helpers at the top build 77-byte packets of each kind, and render() has the CLI draw
// them as PNGs, which the tests feed back through decode or enroll. Each test works in its own
// TempDir, so no vault or picture passes from one to another. decode answers in the order of its
// arguments, so expected values are matched to results by position.
const std::string kBlob =
    "5a4c4c4b0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30313233"
    "3435363738393a3b3c3d3e3f40414243444546474849";

using testing::CliRun;
using testing::readFile;

// `input` is a shell command whose output becomes the CLI's standard input.
CliRun cli(const testing::TempDir& dir, const std::string& arguments, const std::string& input = "") {
    // The shell joins the pieces unquoted, so callers must quote links and odd file names
    // themselves. In a pipeline the exit status is that of the last command, which is the CLI and
    // not the input command.
    return testing::runShell((input.empty() ? "" : input + " | ") + std::string(ZELVIO_CLI) + " " + arguments,
                             dir.path());
}

// Whole seconds, the unit of the time fields in the packets.
std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The same 20 bytes twice: raw as they go into the packet, and in Base32 as the CLI prints an
// account's secret. 160 bits make exactly 32 characters, so there is no padding.
constexpr const char* kSeed = "12345678901234567890";
constexpr const char* kSeedBase32 = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

// The defaults give a packet the CLI accepts, and a test overrides only the field it is about.
// Designated initializers must follow the order of these fields. An expiresAt of 0 means no
// expiry: the default packet is read as an account although its issue time is long past.
struct Enrollment {
    std::string issuer = "Zelvio Bank";
    std::string label = "alice@example.com";
    std::uint8_t version = 1;
    std::uint8_t period = 30;
    std::int64_t issuedAt = 1'700'000'000;
    std::int64_t expiresAt = 0;
};

// An enrollment packet (SHA1, 6 digits, the RFC 6238 seed); the rest of the 77 bytes is zero filler.
Bytes enrollmentPacket(const Enrollment& fields = {}) {
    // The fixed header is 16 bytes: magic at 0, version at 4, algorithm and digits at 5 and 6,
    // period at 7. The eight zeros reserve room for the two times written next, at 8 and 12.
    Bytes packet = {'Z', 'E', 'L', 'V', fields.version, 1, 6, fields.period, 0, 0, 0, 0, 0, 0, 0, 0};
    writeBigEndian32(packet, 8, fields.issuedAt);
    writeBigEndian32(packet, 12, fields.expiresAt);
    const std::string seed = kSeed;
    // Three length bytes at 16 to 18 come first, then the texts from 19 on in the same order:
    // seed, issuer, label. Each length is a single byte.
    packet.push_back(static_cast<std::uint8_t>(seed.size()));
    packet.push_back(static_cast<std::uint8_t>(fields.issuer.size()));
    packet.push_back(static_cast<std::uint8_t>(fields.label.size()));
    for (const std::string* text : {&seed, &fields.issuer, &fields.label})
        packet.insert(packet.end(), text->begin(), text->end());
    // With the defaults 19 + 20 + 11 + 17 = 67 bytes are used and 10 zeros follow. resize would
    // also cut a longer packet, so with this seed issuer and label may take 38 bytes together.
    packet.resize(77, 0);
    return packet;
}

// A sign-in packet for relying party 2, channel 00..0f, browser key 20..3f. The CLI reads packets with the
// real clock, so the lifetime is placed around the present.
Bytes signInPacket(std::int64_t issuedAt, std::int64_t expiresAt) {
    Bytes packet = {'Z', 'L', 'S', 'I', 1, 2, 0, 0};
    for (std::uint8_t b = 0x00; b < 0x10; ++b) packet.push_back(b);
    for (std::uint8_t b = 0x20; b < 0x40; ++b) packet.push_back(b);
    // The resize has to come before the times: header, channel and key fill 8 + 16 + 32 = 56
    // bytes, so the first time field starts just past the end of what was pushed.
    packet.resize(77, 0);
    writeBigEndian32(packet, 56, issuedAt);
    writeBigEndian32(packet, 60, expiresAt);
    return packet;
}

// Each byte differs from its neighbours, so a swapped or shifted field shows up in the JSON, and
// the token can be searched for in output that must not contain it.
const std::string kTransferIdHex = "a0a1a2a3a4a5a6a7a8a9aaabacadaeaf";
const std::string kTokenHex = "b0b1b2b3b4b5b6b7b8b9babbbcbdbebfc0c1c2c3c4c5c6c7c8c9cacbcccdcecf";

// The lifetime is fixed at 600 seconds, so the issue time alone decides the outcome: issued at now
// - 5 the packet runs until now + 595, issued at now - 700 it ended 100 seconds ago.
Bytes deviceLinkPacket(std::int64_t issuedAt) {
    const Bytes token = fromHex(kTokenHex);
    return DeviceLinkPayload(fromHex(kTransferIdHex), SecretBytes(token.begin(), token.end()), issuedAt, issuedAt + 600)
        .encode();
}

// Draws the blob with the CLI itself and returns the picture's path, ready to be put into a
// command line. The check is EXPECT because ASSERT cannot be used in a function that returns a
// value. Names must differ within a test, or the later picture replaces the earlier one.
std::string render(const testing::TempDir& dir, const std::string& name, const Bytes& blob) {
    std::string path = (dir.path() / (name + ".png")).string();
    const CliRun run = cli(dir, "render " + toHex(blob) + " -o " + path);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return path;
}

// A readable picture with nothing to find in it, as opposed to a missing or damaged file. It has
// one fixed name, so a test has at most one of it.
std::string blankPicture(const testing::TempDir& dir) {
    std::string path = (dir.path() / "blank.png").string();
    QImage white(200, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    EXPECT_TRUE(white.save(QString::fromStdString(path)));
    return path;
}

// Keys in the order the object iterates them, so comparing with a list checks the order of the
// fields as well as their names.
std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

TEST(VisualCodeCliTest, RenderedCircleDecodesTurnedAndMirrored) {
    const testing::TempDir dir;
    const auto circle = dir.path() / "circle.png";
    const std::string blob = toHex(enrollmentPacket());
    ASSERT_EQ(cli(dir, "render " + blob + " --size 480 -o " + circle.string()).exitCode, 0);
    const QImage drawn(QString::fromStdString(circle.string()));
    ASSERT_EQ(drawn.width(), 480);
    std::string pictures;
    // Two mirror states times four quarter turns give the eight ways a square picture can lie. The
    // mirroring is done before the turn, and all eight go into one decode call.
    for (const bool mirror : {false, true}) {
        for (int turns = 0; turns < 4; ++turns) {
            const QImage picture =
                (mirror ? drawn.mirrored(true, false) : drawn).transformed(QTransform().rotate(90 * turns));
            const auto path = dir.path() / ("turned" + std::to_string(turns) + (mirror ? "_mirrored" : "") + ".png");
            ASSERT_TRUE(picture.save(QString::fromStdString(path.string())));
            pictures += " " + path.string();
        }
    }
    const CliRun run = cli(dir, "decode --json" + pictures);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const Json results = parseJsonDocument(run.out);
    ASSERT_EQ(results.size(), 8u);
    for (const Json& result : results) {
        SCOPED_TRACE(result["file"].get<std::string>());
        // The blob must come back byte for byte, so a reading that is merely plausible, such as
        // one taken in the wrong direction, does not pass.
        EXPECT_EQ(result["blob"], blob);
        EXPECT_EQ(result["kind"], "account");
        EXPECT_TRUE(result["fail"].is_null());
        EXPECT_EQ(result["diagnostics"]["stage"], "ok");
        // Every field is there for every picture, with null where it does not apply, so a reader
        // of the JSON can rely on a fixed shape.
        EXPECT_EQ(keysOf(result), (std::vector<std::string>{"file", "kind", "fail", "message", "blob", "account",
                                                            "signIn", "deviceLink", "diagnostics"}));
        EXPECT_EQ(keysOf(result["diagnostics"]),
                  (std::vector<std::string>{"stage", "crop", "rotationIndex", "imageWidth", "imageHeight", "threshold",
                                            "blobCount", "markerSummaries", "tripleCount", "bestTripleError",
                                            "rsAttempts", "elapsedMs"}));
    }
}

// The report without its timing, which differs from run to run.
Json untimed(Json results) {
    // The parameter is a copy, so the caller's document keeps its timing.
    for (Json& result : results) result["diagnostics"].erase("elapsedMs");
    return results;
}

// --debug-image writes three pictures per searched image into a directory it creates, named after the
// picture's file name alone; the report on stdout stays as it is without the option.
TEST(VisualCodeCliTest, DecodeWritesDebugImages) {
    const testing::TempDir dir;
    const std::string circle = render(dir, "circle", enrollmentPacket());
    const std::string blank = blankPicture(dir);
    const auto images = dir.path() / "debug" / "nested";  // neither exists yet
    // The same pictures once without and once with the option; after the timing is removed the two
    // reports have to be equal.
    const CliRun plain = cli(dir, "decode --json " + circle + " " + blank);
    const CliRun traced = cli(dir, "decode --json --debug-image " + images.string() + " " + circle + " " + blank);
    EXPECT_EQ(plain.exitCode, 1);  // the blank picture
    EXPECT_EQ(traced.exitCode, 1) << traced.err;
    EXPECT_EQ(untimed(parseJsonDocument(traced.out)), untimed(parseJsonDocument(plain.out)));

    // Per picture stem and view (NN-LABEL), the kinds written.
    std::map<std::string, std::map<std::string, std::set<std::string>>> written;
    // A label may itself contain hyphens. The last group accepts just three words, so the match
    // still splits at the right place: circle-00-a-b-dots.png gives circle, 00-a-b and dots.
    const std::regex name("(circle|blank)-([0-9]{2}-[A-Za-z0-9_-]+)-(threshold|markers|dots)\\.png");
    std::size_t files = 0;
    // The recursive walk also finds anything written deeper. A subdirectory fails the regular-file
    // check, so a picture's own directories cannot have been rebuilt below the target.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(images)) {
        const std::string file = entry.path().filename().string();
        SCOPED_TRACE(file);
        ASSERT_TRUE(entry.is_regular_file());
        ASSERT_EQ(entry.path().parent_path(), images);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(file, parts, name));
        const QImage picture(QString::fromStdString(entry.path().string()), "PNG");
        EXPECT_FALSE(picture.isNull());
        EXPECT_GT(picture.width(), 0);
        written[parts[1]][parts[2]].insert(parts[3]);
        ++files;
    }
    // A picture that gave nothing gets its pictures too: that is when they are wanted.
    ASSERT_FALSE(written["circle"].empty());
    // Looking up a stem with [] adds an empty entry when there is none, so a picture without files
    // fails here and does not go unnoticed in the loop below.
    ASSERT_FALSE(written["blank"].empty());
    for (const auto& [stem, views] : written) {
        for (const auto& [view, kinds] : views) {
            // A view must have all three kinds; the counting by threes further down rests on this.
            EXPECT_EQ(kinds, (std::set<std::string>{"threshold", "markers", "dots"})) << stem << "-" << view;
        }
    }
    // One line per picture on stderr with its count; together they are every file.
    std::size_t reported = 0;
    for (const std::string& picture : {circle, blank}) {
        const std::string stem = std::filesystem::path(picture).stem().string();
        const std::string line =
            picture + ": " + std::to_string(written[stem].size() * 3) + " debug pictures in " + images.string() + "\n";
        // The line is searched for, not compared with the whole stream, because stderr also
        // carries the failure of the blank picture.
        EXPECT_NE(traced.err.find(line), std::string::npos) << traced.err;
        reported += written[stem].size() * 3;
    }
    EXPECT_EQ(reported, files);

    // A second run into the existing directory overwrites the same files.
    const CliRun again = cli(dir, "decode --debug-image " + images.string() + " " + circle);
    EXPECT_EQ(again.exitCode, 0) << again.err;
    // Only the circle is decoded again, so the blank's files stay from the first run. An equal
    // total means that no file got a new name and no temporary file was left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(images), std::filesystem::directory_iterator()),
              static_cast<std::ptrdiff_t>(files));

    // A picture that cannot take its name fails the command as a file system error.
    const auto blocked = images / ("circle-" + written["circle"].begin()->first + "-dots.png");
    // A directory now stands where the picture belongs. A file cannot be renamed over a directory,
    // so this fails whatever rights the test runs with, where a read-only directory would not stop
    // root.
    ASSERT_TRUE(std::filesystem::remove(blocked));
    std::filesystem::create_directory(blocked);
    const CliRun unwritable = cli(dir, "decode --debug-image " + images.string() + " " + circle);
    EXPECT_EQ(unwritable.exitCode, 1);
    // The picture is written under a temporary name next to its target and then renamed. The end
    // of that name is not fixed, so the expected text stops at .tmp-.
    EXPECT_NE(unwritable.err.find("FileSystemException: Cannot rename file, path = '" + blocked.string() + ".tmp-"),
              std::string::npos)
        << unwritable.err;
}

TEST(VisualCodeCliTest, DecodeDebugImageFailures) {
    const testing::TempDir dir;
    const std::string circle = render(dir, "circle", enrollmentPacket());
    const auto notADirectory = dir.path() / "file";
    std::ofstream(notADirectory) << "x";
    // Two ways in which no directory can be made: the name is taken by a regular file, or a
    // regular file stands where a parent directory is needed.
    for (const auto& target : {notADirectory, notADirectory / "below"}) {
        SCOPED_TRACE(target.string());
        const CliRun run = cli(dir, "decode --debug-image " + target.string() + " " + circle);
        EXPECT_EQ(run.exitCode, 1);
        // rfind with position 0 can only match at the very start, so the result is 0 exactly when
        // stderr begins with this text. The system's own error text may follow.
        EXPECT_EQ(run.err.rfind("FileSystemException: Cannot create directory, path = '" + target.string() + "'", 0),
                  0u)
            << run.err;
        // The directory is dealt with before any result is printed, so a failure leaves stdout
        // empty even though the circle itself is readable.
        EXPECT_TRUE(run.out.empty());
    }
    // The option without its value is a usage error, 2, unlike a directory that cannot be used, 1.
    EXPECT_EQ(cli(dir, "decode " + circle + " --debug-image").exitCode, 2);
}

// Permission bits of the entry itself: lstat does not follow a link, so a symlink is not mistaken
// for its target. The mask 07777 keeps the sticky bit, which the check for 01777 needs.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode & 07777;
}

// Pictures of a circle can show a seed: render -o and the debug pictures are owner-only, replace a name whole
// rather than writing through a link planted there, and go only into a directory no one else can write.
TEST(VisualCodeCliTest, WrittenPicturesArePrivateAndNeverFollowLinks) {
    const testing::TempDir dir;
    const auto victim = dir.path() / "victim";
    std::ofstream(victim) << "mine";
    const auto out = dir.path() / "out.png";
    // The output name is already a link to a file with known content. Writing through it would
    // change victim; replacing the name leaves victim alone and turns out.png into a regular file.
    std::filesystem::create_symlink(victim, out);
    const std::string blob = toHex(enrollmentPacket());
    ASSERT_EQ(cli(dir, "render " + blob + " -o " + out.string()).exitCode, 0);
    EXPECT_EQ(readFile(victim), "mine");
    EXPECT_FALSE(std::filesystem::is_symlink(out));
    EXPECT_EQ(modeOf(out), 0600u);
    EXPECT_FALSE(QImage(QString::fromStdString(out.string())).isNull());
    ASSERT_EQ(::chmod(out.c_str(), 0644), 0);  // an existing picture is replaced by a private one
    ASSERT_EQ(cli(dir, "render " + blob + " --size 480 -o " + out.string()).exitCode, 0);
    EXPECT_EQ(modeOf(out), 0600u);
    // The new width shows that the second render really replaced the picture and did not just
    // change its mode.
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).width(), 480);

    const auto images = dir.path() / "debug";
    ASSERT_EQ(cli(dir, "decode --debug-image " + images.string() + " " + out.string()).exitCode, 0);
    // The directory did not exist, so its mode is the one the CLI gave it.
    EXPECT_EQ(modeOf(images), 0700u);
    std::vector<std::filesystem::path> written;
    for (const auto& entry : std::filesystem::directory_iterator(images)) written.push_back(entry.path());
    ASSERT_FALSE(written.empty());
    for (const auto& picture : written) EXPECT_EQ(modeOf(picture), 0600u) << picture;
    // One debug picture is swapped for a link to victim. The next run produces the same names and
    // so has to deal with the link.
    std::filesystem::remove(written.front());
    std::filesystem::create_symlink(victim, written.front());
    ASSERT_EQ(cli(dir, "decode --debug-image " + images.string() + " " + out.string()).exitCode, 0);
    EXPECT_EQ(readFile(victim), "mine");
    EXPECT_FALSE(std::filesystem::is_symlink(written.front()));

    const auto shared = dir.path() / "shared";
    std::filesystem::create_directory(shared);
    // The mode is set with chmod because create_directory applies the umask. The sticky bit, as on
    // /tmp, keeps others from removing files but not from creating them, so the directory is still
    // refused.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const CliRun refused = cli(dir, "decode --debug-image " + shared.string() + " " + out.string());
    EXPECT_EQ(refused.exitCode, 1);
    // The whole of stderr is compared, so the refusal is the one thing reported, without a count
    // of pictures before it.
    EXPECT_EQ(refused.err, "FileSystemException: Refusing a directory that other users can write, path = '" +
                               shared.string() + "'\n");
    EXPECT_TRUE(std::filesystem::is_empty(shared));
    // The CLI refuses the directory as it is and does not tighten a mode that belongs to someone
    // else.
    EXPECT_EQ(modeOf(shared), 01777u);
}

// A picture that cannot be read is one failed entry among the others, and the command still exits 1 at the end.
TEST(VisualCodeCliTest, DecodeReportsUnreadablePicturesAmongTheOthers) {
    const testing::TempDir dir;
    const std::string circle = render(dir, "circle", enrollmentPacket());
    const auto missing = dir.path() / "bad\x1b[2J.png";  // its name is outside text too
    const auto fifo = dir.path() / "fifo.png";
    // Opening a FIFO for reading normally waits for a writer, and none ever comes here. A CLI that
    // opened it like a file would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = dir.path() / "link.png";
    // The link points to a good circle, so the refusal is about the link and not about what it
    // leads to.
    std::filesystem::create_symlink(circle, link);
    const std::string pictures = " '" + missing.string() + "' " + fifo.string() + " " + link.string() + " " + circle;
    // In the order of the first three pictures. The names stand here unescaped, because JSON
    // carries them as they are and the parser undoes its own escaping.
    const std::vector<std::string> messages = {
        "FileSystemException: Cannot open file, path = '" + missing.string() +
            "' (OS Error: No such file or directory, errno = 2)",
        "FileSystemException: Not a regular file, path = '" + fifo.string() + "'",
        "FileSystemException: Refusing a symbolic link, path = '" + link.string() + "'",
    };

    const CliRun run = cli(dir, "decode --json" + pictures);
    EXPECT_EQ(run.exitCode, 1);
    // The first failure ends the command; stderr shows it escaped, as every line meant for a person.
    EXPECT_EQ(run.err.substr(run.err.rfind('\n', run.err.size() - 2) + 1),
              "FileSystemException: Cannot open file, path = '" + dir.path().string() +
                  "/bad\\x1b[2J.png' (OS Error: No such file or directory, errno = 2)\n");
    const Json results = parseJsonDocument(run.out);
    ASSERT_EQ(results.size(), 4u);
    // Runs over the three failures only; the fourth result is the readable circle and is checked
    // after the loop.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Json& result = results[i];
        SCOPED_TRACE(messages[i]);
        EXPECT_EQ(keysOf(result), (std::vector<std::string>{"file", "kind", "fail", "message", "blob", "account",
                                                            "signIn", "deviceLink", "diagnostics"}));
        EXPECT_EQ(result["kind"], "none");
        EXPECT_EQ(result["fail"], "invalid");
        EXPECT_EQ(result["message"], messages[i]);
        EXPECT_TRUE(result["blob"].is_null());
        // Null and not an empty object: the picture was never searched, so there are no
        // measurements to report.
        EXPECT_TRUE(result["diagnostics"].is_null());
    }
    EXPECT_EQ(results[0]["file"], missing.string());
    EXPECT_EQ(results[3]["kind"], "account");
    EXPECT_EQ(results[3]["file"], circle);

    const CliRun text = cli(dir, "decode" + pictures);
    EXPECT_EQ(text.exitCode, 1);
    // No raw escape character may reach text output; the name has to appear with a visible \x1b in
    // its place.
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_NE(text.out.find(dir.path().string() + "/bad\\x1b[2J.png\tnone\tinvalid\tFileSystemException: Cannot open"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find(fifo.string() + "\tnone\tinvalid\t" + messages[1] + "\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find(circle + "\taccount\t"), std::string::npos) << text.out;
}

TEST(VisualCodeCliTest, ReportsPicturesWithoutACircle) {
    const testing::TempDir dir;
    const CliRun run = cli(dir, "decode --json " + blankPicture(dir));
    EXPECT_EQ(run.exitCode, 1);
    // The first line of stderr is cut off, and the rest has to be exactly this one message.
    EXPECT_EQ(run.err.substr(run.err.find('\n') + 1), "Bad state: No circular code found in frame\n");
    const Json result = parseJsonDocument(run.out).at(0);
    EXPECT_EQ(result["kind"], "none");
    EXPECT_EQ(result["fail"], "noCode");
    EXPECT_EQ(result["message"], "No circular code found in frame");
    EXPECT_TRUE(result["blob"].is_null());
    EXPECT_EQ(result["diagnostics"]["stage"], "blobs");
    EXPECT_EQ(result["diagnostics"]["rotationIndex"], 3);
    EXPECT_TRUE(result["diagnostics"]["bestTripleError"].is_null());
}

// A damaged picture is not a picture without a circle: decode and enroll fail with the picture decoder's error.
TEST(VisualCodeCliTest, ADamagedPictureFailsWithThePictureDecodersError) {
    const testing::TempDir dir;
    const std::string circle = render(dir, "circle", enrollmentPacket());
    const std::string damaged = (dir.path() / "damaged.png").string();
    const std::string bytes = readFile(circle);
    // Half of the file keeps the PNG signature and header but loses the end of the image data, so
    // it is still recognised as a PNG and fails only while it is being decoded.
    std::ofstream(damaged, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    // The damaged picture after a good one, alone with --json, and given to enroll: all three must
    // end with the same error line.
    for (const std::string& command :
         {"decode " + circle + " " + damaged, "decode --json " + damaged, "enroll " + damaged}) {
        SCOPED_TRACE(command);
        const CliRun run = cli(dir, command);
        EXPECT_EQ(run.exitCode, 1);
        // Qt's own warning may come first.
        EXPECT_TRUE(run.err.ends_with("\nFormatException: Unable to read image data\n")) << run.err;
        EXPECT_EQ(run.err.find("No circular code"), std::string::npos) << run.err;
    }
    // It is one failed entry: the pictures before and after it are read and reported.
    const CliRun both = cli(dir, "decode --json " + damaged + " " + circle);
    const Json list = parseJsonDocument(both.out);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["fail"], "invalid");
    EXPECT_EQ(list[0]["message"], "FormatException: Unable to read image data");
    // As with a file that cannot be opened, no search took place, so there are no diagnostics.
    EXPECT_TRUE(list[0]["diagnostics"].is_null());
    EXPECT_EQ(list[1]["kind"], "account");
}

// One picture of each kind and of each way a read blob is refused, in one decode call: exit 1 because some
// gave no packet, and every picture still gets its object.
TEST(VisualCodeCliTest, DecodeReportsEveryKindAndFailure) {
    const testing::TempDir dir;
    const std::int64_t now = unixNow();
    struct Case {
        std::string name;
        Bytes blob;
        std::string kind;
        std::string fail;  // "" for a packet
        std::string message;
    };
    // The byte ff never occurs in UTF-8, so the length and the rest of the packet are fine and
    // only the text check can fail.
    Bytes badUtf8 = enrollmentPacket({.issuer = "Bank\xff"});
    // The times leave room for a slow run: a sign-in from now - 5 to now + 55 lasts 60 seconds and
    // stays valid for 55 more. now + 61 makes the lifetime 61, one second over the limit, and is
    // refused although it has not expired. An expiresAt of 2000 is not 0, so it counts as a real
    // expiry in the past.
    const std::vector<Case> cases = {
        {"enrollment", enrollmentPacket(), "account", "", ""},
        {"signin", signInPacket(now - 5, now + 55), "signIn", "", ""},
        {"devicelink", deviceLinkPacket(now - 5), "deviceLink", "", ""},
        {"expired", enrollmentPacket({.issuedAt = 1000, .expiresAt = 2000}), "none", "expired",
         "Zelvio payload has expired"},
        {"version2", enrollmentPacket({.version = 2}), "none", "wrongKind", "Unsupported Zelvio payload version"},
        {"badmagic", Bytes(77, 0x41), "none", "wrongKind", "Invalid Zelvio payload magic"},
        {"badutf8", badUtf8, "none", "invalid", "Invalid UTF-8 in Zelvio payload"},
        // A sign-in magic with a bad packet is the sign-in reader's failure, never wrongKind.
        {"signinlifetime", signInPacket(now, now + 61), "none", "invalid", "Invalid Zelvio sign-in lifetime"},
        {"signinexpired", signInPacket(now - 120, now - 60), "none", "expired", "Zelvio sign-in request has expired"},
        {"devicelinkexpired", deviceLinkPacket(now - 700), "none", "expired", "Zelvio device-link has expired"},
    };
    std::string pictures;
    for (const Case& c : cases) pictures += " " + render(dir, c.name, c.blob);
    // The blank picture goes last, so results[i] belongs to cases[i] and results[cases.size()] to
    // the blank one.
    pictures += " " + blankPicture(dir);

    const CliRun run = cli(dir, "decode --json" + pictures);
    EXPECT_EQ(run.exitCode, 1);
    // The first refused picture names the failure; stdout holds only the JSON document.
    EXPECT_NE(run.err.find("\nFormatException: Zelvio payload has expired\n"), std::string::npos) << run.err;
    const Json results = parseJsonDocument(run.out);
    ASSERT_EQ(results.size(), cases.size() + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Json& result = results[i];
        SCOPED_TRACE(c.name);
        // The blob is reported for refused packets too: the circle was read, and only its content
        // was turned down.
        EXPECT_EQ(result["blob"], toHex(c.blob));
        EXPECT_EQ(result["kind"], c.kind);
        EXPECT_EQ(result["fail"], c.fail.empty() ? Json(nullptr) : Json(c.fail));
        EXPECT_EQ(result["message"], c.message.empty() ? Json(nullptr) : Json(c.message));
        // At most one of the three objects is filled, the one that kind names; with kind none all
        // three are null.
        EXPECT_EQ(result["account"].is_null(), c.kind != "account");
        EXPECT_EQ(result["signIn"].is_null(), c.kind != "signIn");
        EXPECT_EQ(result["deviceLink"].is_null(), c.kind != "deviceLink");
    }
    const Json& account = results[0]["account"];
    EXPECT_EQ(account["issuer"], "Zelvio Bank");
    EXPECT_EQ(account["label"], "alice@example.com");
    EXPECT_EQ(account["secret"], kSeedBase32);
    EXPECT_EQ(keysOf(account),
              (std::vector<std::string>{"id", "issuer", "label", "secret", "algorithm", "digits", "period"}));
    const Json& signIn = results[1]["signIn"];
    EXPECT_EQ(keysOf(signIn),
              (std::vector<std::string>{"relyingPartyId", "channelId", "browserPublicKey", "expiresAt", "matchCode"}));
    EXPECT_EQ(signIn["relyingPartyId"], 2);
    EXPECT_EQ(signIn["channelId"], "000102030405060708090a0b0c0d0e0f");
    // Bytes 24 up to 56 are the browser key in signInPacket, after 8 bytes of header and 16 of
    // channel id.
    EXPECT_EQ(signIn["browserPublicKey"], toHex(Bytes(cases[1].blob.begin() + 24, cases[1].blob.begin() + 56)));
    EXPECT_EQ(signIn["expiresAt"], now + 55);
    // The value itself is not fixed by this test; it only has to be a string of two digits, so a
    // leading zero must be kept.
    const std::string matchCode = signIn["matchCode"].get<std::string>();
    EXPECT_TRUE(matchCode.size() == 2 && std::isdigit(matchCode[0]) && std::isdigit(matchCode[1])) << matchCode;
    // The packet was issued at now - 5 and lasts 600 seconds, which gives now + 595.
    EXPECT_EQ(
        results[2]["deviceLink"],
        Json({{"transferId", kTransferIdHex}, {"token", kTokenHex}, {"issuedAt", now - 5}, {"expiresAt", now + 595}}));
    EXPECT_EQ(keysOf(results[2]["deviceLink"]),
              (std::vector<std::string>{"transferId", "token", "issuedAt", "expiresAt"}));
    const Json& blank = results[cases.size()];
    EXPECT_EQ(blank["fail"], "noCode");
    // Without a circle there is no blob, which tells this failure from a packet that was read and
    // refused.
    EXPECT_TRUE(blank["blob"].is_null());

    // Pictures that all hold a packet exit 0.
    const CliRun good = cli(dir, "decode --json " + (dir.path() / "enrollment.png").string() + " " +
                                     (dir.path() / "devicelink.png").string());
    EXPECT_EQ(good.exitCode, 0) << good.err;
    EXPECT_EQ(parseJsonDocument(good.out).size(), 2u);
}

#ifdef ZELVIO_SCENES
// Photo-like pictures (a printed circle on a desk, seen at an angle, blurred and noisy) read as their kinds.
TEST(VisualCodeCliTest, DecodeReadsEachKindFromPhotos) {
    const testing::TempDir dir;
    const std::int64_t now = unixNow();
    // A scene without a blob is a picture with no circle in it; its place at the end is what
    // results[3] relies on.
    const std::vector<std::pair<std::optional<Bytes>, std::string>> cases = {
        {enrollmentPacket(), "account"},
        {signInPacket(now - 5, now + 55), "signIn"},
        {deviceLinkPacket(now - 5), "deviceLink"},
        {std::nullopt, "none"},
    };
    std::string pictures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A mild scene: the sign-in and device-link packets carry the present time, so their circles change from
        // run to run, and this test is about the report, not about the decoder's limits.
        const scenes::Scene scene{.blob = cases[i].first,
                                  .circleShare = 0.6,
                                  .rotationDegrees = 8,
                                  .tilt = 0.04,
                                  .blurRadius = 0.6,
                                  .noise = 2,
                                  .lightFrom = 0.9,
                                  .seed = static_cast<unsigned>(i + 3)};
        const std::string path = (dir.path() / ("photo" + std::to_string(i) + ".jpg")).string();
        // The bytes are a finished picture file and are written unchanged, hence the binary mode.
        const Bytes photo = scenes::render(scene);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(photo.data()), static_cast<std::streamsize>(photo.size()));
        pictures += " " + path;
    }
    const CliRun run = cli(dir, "decode --json" + pictures);
    const Json results = parseJsonDocument(run.out);
    ASSERT_EQ(results.size(), cases.size()) << run.err;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].second);
        EXPECT_EQ(results[i]["kind"], cases[i].second);
        // The dereference happens only when a blob was given; for the empty scene the report must
        // hold null.
        EXPECT_EQ(results[i]["blob"], cases[i].first ? Json(toHex(*cases[i].first)) : Json(nullptr));
    }
    EXPECT_EQ(results[0]["account"]["secret"], kSeedBase32);
    EXPECT_EQ(results[3]["fail"], "noCode");
    EXPECT_EQ(run.exitCode, 1);  // the picture without a circle
}
#endif

// Without --json a picture is one line with its kind and essentials; the seed, the device-link token and the
// blob (which holds them) stay out.
TEST(VisualCodeCliTest, DecodeTextLeavesSecretsOut) {
    const testing::TempDir dir;
    const std::int64_t now = unixNow();
    // The packets are kept in variables because their hex forms are searched for in the output
    // below.
    const Bytes enrollment = enrollmentPacket();
    const Bytes link = deviceLinkPacket(now);
    const Bytes expired = enrollmentPacket({.issuedAt = 1000, .expiresAt = 2000});
    const CliRun run = cli(dir, "decode " + render(dir, "enrollment", enrollment) + " " +
                                    render(dir, "signin", signInPacket(now, now + 60)) + " " +
                                    render(dir, "devicelink", link) + " " + render(dir, "expired", expired));
    EXPECT_EQ(run.exitCode, 1);
    std::vector<std::string> kinds;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        // Indented lines belong to the picture above them and would otherwise be counted as
        // pictures.
        if (line.rfind("  ", 0) == 0) continue;  // diagnostics
        const std::size_t tab = line.find('\t');
        // The kind is the second column: in "p\tnone\texpired" the tabs are at 1 and 6, so 6 - 1 -
        // 1 = 4 characters from position 2 give none.
        kinds.push_back(line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1));
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"account", "signIn", "deviceLink", "none"}));
    EXPECT_NE(run.out.find("\tZelvio Bank\talice@example.com\tSHA1\t6\t30s"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("transfer " + kTransferIdHex), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("\texpired\tZelvio payload has expired"), std::string::npos) << run.out;
    // The expired packet is searched for as well, since a refused enrollment holds the same seed.
    // Both streams are checked, because failures are reported on stderr.
    for (const std::string& secret : {std::string(kSeedBase32), kTokenHex, toHex(enrollment), toHex(expired)}) {
        EXPECT_EQ(run.out.find(secret), std::string::npos) << secret;
        EXPECT_EQ(run.err.find(secret), std::string::npos) << secret;
    }
}

// Enroll from a picture, an import link on the command line and one on standard input, into a scratch vault.
TEST(VisualCodeCliTest, EnrollAddsTheAccount) {
    const testing::TempDir dir;
    // Every call in this test names the same data directory, so each one finds what the earlier
    // ones stored.
    const std::string vault = "--data-dir " + (dir.path() / "data").string() + " ";
    // Reads the vault back through a separate run of the CLI, so it shows what was saved and not
    // what enroll printed.
    const auto accounts = [&] {
        const CliRun list = cli(dir, vault + "accounts list --json");
        EXPECT_EQ(list.exitCode, 0) << list.err;
        return parseJsonDocument(list.out);
    };

    const CliRun picture = cli(dir, vault + "enroll " + render(dir, "bank", enrollmentPacket()));
    ASSERT_EQ(picture.exitCode, 0) << picture.err;
    EXPECT_NE(picture.out.find("\tZelvio Bank\talice@example.com\tSHA1\t6\t30s\n"), std::string::npos);
    // Like decode, enroll without --json prints the account but not its seed.
    EXPECT_EQ(picture.out.find(kSeedBase32), std::string::npos);

    const Bytes mail = enrollmentPacket({.issuer = "Mail", .label = "bob"});
    // The quotes keep the shell from interpreting the link. With --json the account is printed in
    // full, secret included, as the check below expects.
    const CliRun link = cli(dir, vault + "enroll --json 'zelvio://import/" + toBase64Url(mail) + "'");
    ASSERT_EQ(link.exitCode, 0) << link.err;
    const Json mailAccount = parseJsonDocument(link.out);
    EXPECT_EQ(mailAccount["issuer"], "Mail");
    EXPECT_EQ(mailAccount["secret"], kSeedBase32);

    const Bytes shop = enrollmentPacket({.issuer = "Shop", .label = "carol"});
    // The dash makes enroll read the link from standard input. This link has the second accepted
    // form, with the packet in the payload parameter and not in the path.
    const CliRun piped =
        cli(dir, vault + "enroll -", "printf '%s\\n' 'zelvio://totp/add?payload=" + toBase64Url(shop) + "'");
    ASSERT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_NE(piped.out.find("\tShop\tcarol\t"), std::string::npos) << piped.out;

    Json stored = accounts();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0]["issuer"], "Zelvio Bank");
    // What enroll printed must equal the stored account in every field, id included. The list
    // follows the order of enrollment.
    EXPECT_EQ(stored[1], mailAccount);
    EXPECT_EQ(stored[2]["issuer"], "Shop");

    // The same issuer, label and seed keep their id: a second enrollment replaces the account in place.
    const CliRun again = cli(dir, vault + "enroll " + render(dir, "bank60", enrollmentPacket({.period = 60})));
    ASSERT_EQ(again.exitCode, 0) << again.err;
    const Json replaced = accounts();
    ASSERT_EQ(replaced.size(), 3u);
    // Only the period differs, 60 where it was 30, and it has no part in the id. The account
    // therefore keeps its place and the list stays at three.
    EXPECT_EQ(replaced[0]["id"], stored[0]["id"]);
    EXPECT_EQ(replaced[0]["period"], 60);
    EXPECT_EQ(replaced[1], stored[1]);
    EXPECT_EQ(replaced[2], stored[2]);
}

TEST(VisualCodeCliTest, EnrollRefusesWhatHoldsNoAccount) {
    const testing::TempDir dir;
    const std::string vault = "--data-dir " + (dir.path() / "data").string() + " ";
    const std::int64_t now = unixNow();
    // The same expired packet as in the picture below, so both ways in are shown to check the
    // expiry.
    const std::string expiredLink =
        "'zelvio://import/" + toBase64Url(enrollmentPacket({.issuedAt = 1000, .expiresAt = 2000})) + "'";
    struct Case {
        std::string arguments;
        std::string input;
        int exitCode;
        std::string errorLine;  // the last line of stderr
    };
    // The sign-in circle is valid and unexpired but holds no account, so enroll refuses it. An
    // empty errorLine leaves the message unchecked, as for the missing file and the two usage
    // errors. No picture and two pictures both exit 2, because enroll takes exactly one.
    const std::vector<Case> cases = {
        {blankPicture(dir), "", 1, "FormatException: No circular code found in frame"},
        {render(dir, "signin", signInPacket(now, now + 60)), "", 1,
         "FormatException: No Chirpel-compatible circular code found"},
        {render(dir, "expired", enrollmentPacket({.issuedAt = 1000, .expiresAt = 2000})), "", 1,
         "FormatException: Zelvio payload has expired"},
        {"'zelvio://import/nonsense?x=1'", "", 1, "FormatException: Invalid Zelvio import link"},
        {expiredLink, "", 1, "FormatException: Zelvio payload has expired"},
        {"-", "printf 'zelvio://totp/add\\n'", 1, "FormatException: Invalid Zelvio import link"},
        {(dir.path() / "missing.png").string(), "", 1, ""},
        {"", "", 2, ""},
        {"a.png b.png", "", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const CliRun run = cli(dir, vault + "enroll " + c.arguments, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
        if (!c.errorLine.empty()) {
            // The search starts before the final newline, which would otherwise be found itself:
            // in "a\nb\n" it starts at 2, finds 1, and the last line is "b\n". With a single line
            // nothing is found and the text is taken from the start.
            const std::size_t start = run.err.rfind('\n', run.err.size() - 2);
            EXPECT_EQ(run.err.substr(start == std::string::npos ? 0 : start + 1), c.errorLine + "\n");
        }
    }
    const CliRun list = cli(dir, vault + "accounts list --json");
    EXPECT_EQ(list.exitCode, 0) << list.err;
    // All cases share one vault, so an empty list at the end shows that none of them stored
    // anything, not even one that failed late.
    EXPECT_EQ(parseJsonDocument(list.out), Json::array());
}

TEST(VisualCodeCliTest, RefusesWrongArguments) {
    const testing::TempDir dir;
    const std::string out = (dir.path() / "x.png").string();
    // The command line is complete here and only the value is wrong, so the exit code is 1; 0102
    // is two bytes of hex.
    const CliRun shortBlob = cli(dir, "render 0102 -o " + out);
    EXPECT_EQ(shortBlob.exitCode, 1);
    EXPECT_EQ(shortBlob.err, "Invalid argument(s): Blob must be 77 bytes, got 2\n");
    // kBlob is a full 77 bytes, 4 and then 01 to 49 in hex, which is 73 more, so the missing -o is
    // the one thing wrong here and --size 0 in the next call.
    EXPECT_EQ(cli(dir, "render " + kBlob).exitCode, 2);
    EXPECT_EQ(cli(dir, "render " + kBlob + " --size 0 -o " + out).exitCode, 2);
    // Text that is not hex is a bad value and exits 1, like a blob of the wrong length, while a
    // bad --size counts as a usage error.
    EXPECT_EQ(cli(dir, "render zz -o " + out).exitCode, 1);
    EXPECT_EQ(cli(dir, "decode").exitCode, 2);
}

}  // namespace
}  // namespace zelvio
