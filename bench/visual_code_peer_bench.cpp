// zelvio-bench-visual-code-peer: the circle decoder against a QR reader (ZXing, its best effort) on the same
// scenes, as one Markdown table with a row per category. Each scene is drawn twice from the same parameters
// and seed: with the circle, and with a QR code carrying the same 77 bytes. A reader's time includes decoding
// the picture file, as the camera pipeline hands over encoded pictures.
//
//   --benchmark_filter=REGEX   runs when REGEX is empty, "all", "." or matches "VisualCodePeer"; otherwise
//                              prints nothing (./zelvio bench passes its filter to every benchmark)
//   --category NAME            one category only
//   --count N                  at most N scenes per category
//   --write-failures DIR       the circle pictures our decoder got wrong, each with a .txt of its scene

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include <ZXing/ReadBarcode.h>

#include "scene_categories.h"
#include "visual_code/decoder.h"
#include "visual_code_scenes.h"

namespace {

using zelvio::Bytes;
using zelvio::scenes::Scene;
using zelvio::scenes::sceneAt;
using zelvio::scenes::sceneCategories;
using zelvio::scenes::SceneCategory;
using Clock = std::chrono::steady_clock;

// The messages in printGoals spell these two out as "98 %" and "250 ms", so a change here needs
// the same change there.
constexpr double kGoalReadShare = 0.98;
constexpr double kGoalWorstMs = 250;

// Both flags false means a miss: the scene has a code and the reader found nothing. They are never
// both true.
struct Outcome {
    bool right = false;  // the scene's bytes, or nothing where there is no code
    bool wrong = false;  // other bytes, or anything where there is no code
    double ms = 0;
};

Outcome judge(const std::optional<Bytes>& found, const std::optional<Bytes>& expected, Clock::time_point start) {
    Outcome outcome;
    // The clock is read first, so comparing the bytes is not charged to the reader. start has to
    // be taken just before the decode.
    outcome.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // Two empty optionals compare equal, so finding nothing in a scene without a code is right,
    // while any bytes found there are wrong.
    outcome.right = found == expected;
    outcome.wrong = found.has_value() && !outcome.right;
    return outcome;
}

struct CircleRead {
    Outcome outcome;
    zelvio::VisualCodeDecodeDiagnostics diagnostics;
};

CircleRead readCircle(const zelvio::VisualCodeDecoder& decoder, const Bytes& picture,
                      const std::optional<Bytes>& expected) {
    const Clock::time_point start = Clock::now();
    zelvio::VisualCodeDecodeResult result = decoder.decodeDetailed(picture);
    std::optional<Bytes> found;
    // Copied into plain Bytes so that it can be compared with the scene's blob. The copy falls
    // inside the measured time.
    if (result.payload) found.emplace(result.payload->begin(), result.payload->end());
    return {judge(found, expected, start), std::move(result.diagnostics)};
}

// Qt's reader refuses images above 128 MB, a 48 MP photo among them. The QR reader gets the limit lifted for
// its own reads only; the circle decoder keeps the setting the app runs with.
class NoAllocationLimit {
public:
    // Saves the old limit before replacing it; 0 means no limit to Qt. The setting belongs to the
    // whole process, so a circle decode must not run while one of these objects is alive. main
    // keeps to that by decoding one picture at a time.
    NoAllocationLimit() : saved_(QImageReader::allocationLimit()) { QImageReader::setAllocationLimit(0); }
    ~NoAllocationLimit() { QImageReader::setAllocationLimit(saved_); }
    // A copy would restore the limit a second time, possibly while another read still needs it
    // lifted.
    NoAllocationLimit(const NoAllocationLimit&) = delete;
    NoAllocationLimit& operator=(const NoAllocationLimit&) = delete;

private:
    int saved_;
};

// Upright as the phone would hand it over, gray, then QR only with rotations and the harder search on.
std::optional<Bytes> readQrPicture(const Bytes& picture) {
    // Lives until the function returns, so the limit comes back on every path out, the early
    // returns included.
    const NoAllocationLimit noLimit;
    // fromRawData does not copy, so picture has to outlive data, the buffer and the reader. It
    // does, as they are all local to this call.
    QByteArray data =
        QByteArray::fromRawData(reinterpret_cast<const char*>(picture.data()), static_cast<qsizetype>(picture.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Applies the orientation stored in the picture file, which the mirrored scenes set to
    // different quarter turns.
    reader.setAutoTransform(true);
    const QImage gray = reader.read().convertToFormat(QImage::Format_Grayscale8);
    // A picture that could not be read stays null through the conversion, and ends up counted like
    // a code that was not found.
    if (gray.isNull()) return std::nullopt;
    // The view only points into gray, which must stay alive until ReadBarcode is done. The bytes
    // per line are passed because QImage pads each row to a multiple of four: a row 1501 pixels
    // wide takes 1504 bytes.
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                                static_cast<int>(gray.bytesPerLine()));
    const auto hints =
        ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode).setTryHarder(true).setTryRotate(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return Bytes(result.bytes().begin(), result.bytes().end());
}

Outcome readQr(const Bytes& picture, const std::optional<Bytes>& expected) {
    // Started before the file is decoded, so loading, turning and gray conversion count for the QR
    // reader just as picture decoding counts for the circle.
    const Clock::time_point start = Clock::now();
    const std::optional<Bytes> found = readQrPicture(picture);
    return judge(found, expected, start);
}

// Results of one reader. add and merge keep scenes equal to the number of times in ms, and the
// misses are what remains after right and wrong.
struct Tally {
    int scenes = 0;
    int right = 0;
    int wrong = 0;
    std::vector<double> ms;

    void add(const Outcome& outcome) {
        ++scenes;
        right += outcome.right;
        wrong += outcome.wrong;
        ms.push_back(outcome.ms);
    }
    double median() const {
        if (ms.empty()) return 0;
        // Sorts a copy, so ms keeps the order of the scenes. For an even count the two middle
        // values are averaged: 10, 20, 40 and 100 give 30.
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        const std::size_t middle = sorted.size() / 2;
        return sorted.size() % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
    void merge(const Tally& other) {
        scenes += other.scenes;
        right += other.right;
        wrong += other.wrong;
        // Takes over the single times rather than a median per category, so the total's median and
        // worst time are those of all pictures together.
        ms.insert(ms.end(), other.ms.begin(), other.ms.end());
    }
};

struct Row {
    std::string category;
    Tally circle;
    Tally qr;
};

// 291 of 300 becomes "291 (97.0 %)". With no scenes the share is 0.0 instead of a division by
// zero.
std::string share(int count, int of) {
    char text[48];
    std::snprintf(text, sizeof text, "%d (%.1f %%)", count, of ? 100.0 * count / of : 0.0);
    return text;
}

void printRow(const std::string& name, const Row& row, bool withShares) {
    // Both readers' shares are taken of the circle's scene count. That holds because main adds one
    // outcome to each tally for every scene.
    const auto reads = [&](int count) { return withShares ? share(count, row.circle.scenes) : std::to_string(count); };
    std::printf("| %s | %d | %s | %s | %d | %d | %.0f | %.0f | %.0f | %.0f |\n", name.c_str(), row.circle.scenes,
                reads(row.circle.right).c_str(), reads(row.qr.right).c_str(), row.circle.wrong, row.qr.wrong,
                row.circle.median(), row.qr.median(), row.circle.worst(), row.qr.worst());
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Compares the readers category by category, but applies the read share, the wrong reads and the
// time limit to all scenes together. Equal read counts or medians pass, as only a strictly worse
// circle result is listed. The outcome is printed and does not change the exit code.
void printGoals(const std::vector<Row>& rows, const Row& total) {
    std::vector<std::string> failing;
    std::vector<std::string> fewerReads;
    std::vector<std::string> slower;
    for (const Row& row : rows) {
        if (row.circle.right < row.qr.right) fewerReads.push_back(row.category);
        if (row.circle.median() > row.qr.median()) slower.push_back(row.category);
    }
    if (!fewerReads.empty()) failing.push_back("circle reads fewer than QR in " + joined(fewerReads));
    // With all 274 scenes the bound is 268.52, so 269 right reads pass and 268 do not.
    if (total.circle.right < kGoalReadShare * total.circle.scenes)
        failing.push_back("circle reads " + share(total.circle.right, total.circle.scenes) +
                          " of all scenes, below 98 %");
    if (total.circle.wrong > 0)
        failing.push_back(std::to_string(total.circle.wrong) + " wrong circle reads or false positives");
    if (!slower.empty()) failing.push_back("circle median slower than QR in " + joined(slower));
    // Counts single pictures rather than a median, so one slow decode is enough to fail this goal.
    const auto overLimit =
        std::count_if(total.circle.ms.begin(), total.circle.ms.end(), [](double ms) { return ms > kGoalWorstMs; });
    if (overLimit > 0) failing.push_back(std::to_string(overLimit) + " circle pictures above 250 ms");
    std::printf("\nGoals failing: %s\n", failing.empty() ? "none" : "");
    for (const std::string& goal : failing) std::printf("- %s\n", goal.c_str());
}

void writeFailure(const std::filesystem::path& directory, const std::string& category, const Scene& scene,
                  const Bytes& picture, const CircleRead& read) {
    std::string name = category + "-" + std::to_string(scene.seed);
    // Turns a category name into a file name that needs no quoting: "48 MP" with seed 9000 becomes
    // "48_MP-9000". The cast matters because isalnum is undefined for negative char values.
    std::replace_if(
        name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)) && c != '-'; }, '_');
    std::filesystem::create_directories(directory);
    std::ofstream(directory / (name + "." + zelvio::scenes::fileExtension(scene)), std::ios::binary)
        .write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    std::ofstream text(directory / (name + ".txt"));
    // The seed and the scene's description go next to the picture, followed by the decoder's own
    // diagnostics, so a failure can be studied without running the benchmark again.
    text << "category = " << category << "\n" << zelvio::scenes::describe(scene) << "\n";
    for (const std::string& line : read.diagnostics.toLines()) text << line << "\n";
}

// An expression that does not compile counts as no match, so main returns 0 without drawing a
// scene.
bool selected(const std::string& filter) {
    if (filter.empty() || filter == "all" || filter == ".") return true;
    try {
        return std::regex_search(std::string("VisualCodePeer"), std::regex(filter));
    } catch (const std::regex_error&) {
        return false;
    }
}

// The defaults mean no restriction: an empty category runs all of them, a negative count takes
// each category's full number, and an empty failures path writes no files.
struct Options {
    std::string filter;
    std::string category;
    int count = -1;
    std::filesystem::path failures;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        // Must be tested before the general --benchmark_ prefix below, which would otherwise
        // swallow the filter.
        if (arg.rfind("--benchmark_filter=", 0) == 0) {
            options.filter = arg.substr(std::string("--benchmark_filter=").size());
        } else if (arg.rfind("--benchmark_", 0) == 0) {
            continue;  // the other benchmark programs' flags mean nothing here
        } else if (arg == "--category" && hasValue) {
            options.category = argv[++i];
        } else if (arg == "--count" && hasValue) {
            // Text that is not a number becomes 0, which runs no scenes, while a negative number
            // works like the default.
            options.count = std::atoi(argv[++i]);
        } else if (arg == "--write-failures" && hasValue) {
            options.failures = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// Without this the table compares the circle against a reader that cannot read anything.
bool cleanQrTwinReads() {
    // The first row of the table is the "clean" category, so this draws seed 1000. Moving another
    // category to the front would change what this check relies on.
    Scene scene = sceneAt(sceneCategories().front(), 0);
    scene.code = Scene::Code::qr;
    return readQr(zelvio::scenes::render(scene), scene.blob).right;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: zelvio-bench-visual-code-peer [--benchmark_filter=REGEX] [--category NAME] [--count N] "
                     "[--write-failures DIR]\n");
        return 2;
    }
    if (!selected(options->filter)) return 0;
    const auto& all = sceneCategories();
    // Checked before any drawing, so a mistyped name ends with exit code 2 instead of an empty
    // table.
    if (!options->category.empty() &&
        std::none_of(all.begin(), all.end(), [&](const SceneCategory& c) { return c.name == options->category; })) {
        std::fprintf(stderr, "unknown category \"%s\"\n", options->category.c_str());
        return 2;
    }
    if (!cleanQrTwinReads()) {
        std::fprintf(stderr, "the QR twin of a clean scene does not read: the comparison would be meaningless\n");
        return 1;
    }

    const Clock::time_point started = Clock::now();
    const zelvio::VisualCodeDecoder decoder;
    std::vector<Row> rows;
    std::vector<std::string> misses;
    for (const SceneCategory& category : all) {
        if (!options->category.empty() && options->category != category.name) continue;
        // --count can only lower the number: 10 gives 10 "clean" scenes but still 4 of "48 MP".
        const int count = options->count >= 0 ? std::min(options->count, category.scenes) : category.scenes;
        std::fprintf(stderr, "%s: %d scenes\n", category.name, count);
        Row row{category.name, {}, {}};
        for (int i = 0; i < count; ++i) {
            const Scene scene = sceneAt(category, i);
            // Only the kind of code differs from the circle scene; seed, position, light and noise
            // are the same for both readers.
            Scene qrScene = scene;
            qrScene.code = Scene::Code::qr;
            // The twins are drawn side by side; the decodes wait for both so that no timing shares the cores.
            // Without a code both twins are the same picture.
            std::future<Bytes> qrDrawn;
            // launch::async forces a separate thread, where the default could put the drawing off
            // until get(). The lambda holds a reference to qrScene, which outlives it because
            // get() is called within the same pass.
            if (scene.blob)
                qrDrawn = std::async(std::launch::async, [&qrScene] { return zelvio::scenes::render(qrScene); });
            const Bytes circlePicture = zelvio::scenes::render(scene);
            // get() waits for the other drawing to end, so both pictures are finished before the
            // first clock starts.
            const Bytes qrPicture = scene.blob ? qrDrawn.get() : circlePicture;

            const CircleRead circle = readCircle(decoder, circlePicture, scene.blob);
            row.circle.add(circle.outcome);
            row.qr.add(readQr(qrPicture, scene.blob));
            // Covers missed codes, wrong bytes and finds in scenes without a code. QR failures are
            // counted in the table but neither listed nor written out.
            if (!circle.outcome.right) {
                misses.push_back(std::string(category.name) + " seed " + std::to_string(scene.seed) + ": " +
                                 (circle.outcome.wrong ? "wrong read" : "missed") + ", stage " +
                                 std::string(zelvio::stageName(circle.diagnostics.stage)));
                if (!options->failures.empty())
                    writeFailure(options->failures, category.name, scene, circlePicture, circle);
            }
        }
        rows.push_back(std::move(row));
    }

    // Merged from the finished rows, so with --category the total covers that one category.
    Row total{"total", {}, {}};
    for (const Row& row : rows) {
        total.circle.merge(row.circle);
        total.qr.merge(row.qr);
    }
    std::printf(
        "| category | scenes | circle read | QR read | circle wrong | QR wrong | circle median ms | "
        "QR median ms | circle worst ms | QR worst ms |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
    for (const Row& row : rows) printRow(row.category, row, false);
    printRow("**total**", total, true);
    std::printf(
        "\nread: the scene's bytes, or nothing where there is no code; wrong: other bytes, or anything "
        "where there is no code. Times include decoding the picture file.\n");
    printGoals(rows, total);
    if (!misses.empty()) std::printf("\nCircle misses:\n");
    for (const std::string& miss : misses) std::printf("- %s\n", miss.c_str());
    // Adds up the pure decoding time of one reader. The elapsed time since started also holds the
    // drawing, so the sums are smaller than it.
    const auto seconds = [](const Tally& tally) {
        double sum = 0;
        for (double ms : tally.ms) sum += ms;
        return sum / 1000;
    };
    std::printf("\n%d scenes in %.0f s: decoding %.0f s (circle) and %.0f s (QR), the rest drawing\n",
                total.circle.scenes, std::chrono::duration<double>(Clock::now() - started).count(),
                seconds(total.circle), seconds(total.qr));
    return 0;
}
