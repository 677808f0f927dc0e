// Every picture of the corpus, decoded in one go: each folder must hold exactly the pictures named in its
// `pictures` file and read at least its minimum_passes of them, no picture may give a wrong blob, and the first
// pass's full results must match golden.txt (its results before any speed-up; only elapsedMs may differ) for
// every picture outside hard/, which holds the harder kinds of picture the later passes are for.
// ZELVIO_WRITE_GOLDEN=1 rewrites golden.txt instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "visual_code/decoder.h"
#include "visual_code/format.h"

namespace zelvio {
namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = ZELVIO_VISUAL_CODE_CORPUS;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

bool isPicture(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".png" || extension == ".jpg";
}

// A folder's expectations: the pictures it must hold and how many of them must read.
bool isExpectationFile(const fs::path& path) {
    const std::string name = path.filename().string();
    return name == "pictures" || name == "minimum_passes" || path.extension() == ".expected";
}

// Taken from the files on disk rather than from the decoded pictures, so a folder whose pictures all miss, or
// are all gone, is still checked.
std::set<std::string> corpusFolders() {
    std::set<std::string> folders;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        if (entry.is_regular_file() && (isPicture(entry.path()) || isExpectationFile(entry.path())))
            folders.insert(fs::relative(entry.path().parent_path(), kCorpus).string());
    }
    return folders;
}

std::optional<int> readMinimum(const fs::path& path) {
    if (!fs::is_regular_file(path)) return std::nullopt;
    const std::string text = trimmed(readText(path));
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += " " + name;
    return text.empty() ? " none" : text;
}

struct Outcome {
    std::string name;  // relative to the corpus
    std::string folder;
    std::string expected;  // hex or "none"
    VisualCodeDecodeResult result;
    std::optional<VisualCodeDecodeResult> firstPass;  // for the pictures golden.txt holds

    std::string found() const { return hexOf(result); }
    static std::string hexOf(const VisualCodeDecodeResult& result) {
        return result.payload ? toHex(*result.payload) : "none";
    }
};

// Everything but elapsedMs, with doubles written exactly.
std::string goldenLine(const std::string& name, const VisualCodeDecodeResult& result) {
    const VisualCodeDecodeDiagnostics& d = result.diagnostics;
    std::string markers;
    for (const std::string& summary : d.markerSummaries) markers += (markers.empty() ? "" : "|") + summary;
    char best[32] = "none";
    if (d.bestTripleError) std::snprintf(best, sizeof best, "%.17g", *d.bestTripleError);
    std::ostringstream line;
    line << name << " payload=" << Outcome::hexOf(result) << " stage=" << stageName(d.stage) << " crop=" << d.crop
         << " rot=" << d.rotationIndex << " size=" << d.imageWidth << "x" << d.imageHeight << " otsu=" << d.threshold
         << " blobs=" << d.blobCount << " markers=" << markers << " triples=" << d.tripleCount << " best=" << best
         << " rs=" << d.rsAttempts;
    return line.str();
}

std::vector<Outcome> decodeCorpus() {
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        if (isPicture(entry.path())) pictures.push_back(entry.path());
    }
    std::sort(pictures.begin(), pictures.end());
    const VisualCodeDecoder decoder;
    const VisualCodeDecoder firstPass(DecodePasses::firstOnly);
    std::vector<Outcome> outcomes;
    for (const fs::path& picture : pictures) {
        const std::string bytes = readText(picture);
        Outcome outcome{fs::relative(picture, kCorpus).string(), fs::relative(picture.parent_path(), kCorpus).string(),
                        trimmed(readText(fs::path(picture).replace_extension(".expected"))),
                        decoder.decodeDetailed(asBytes(bytes)), std::nullopt};
        if (!outcome.folder.starts_with("hard")) outcome.firstPass = firstPass.decodeDetailed(asBytes(bytes));
        outcomes.push_back(std::move(outcome));
    }
    return outcomes;
}

const std::vector<Outcome>& corpus() {
    static const std::vector<Outcome> outcomes = decodeCorpus();
    return outcomes;
}

TEST(VisualCodeCorpusTest, ReadsEnoughPicturesAndNeverAWrongBlob) {
    ASSERT_FALSE(corpus().empty());
    std::map<std::string, int> passes;
    std::map<std::string, std::vector<std::string>> misses;
    for (const Outcome& outcome : corpus()) {
        ASSERT_FALSE(outcome.expected.empty()) << outcome.name << " has no .expected file";
        if (outcome.found() == outcome.expected) {
            ++passes[outcome.folder];
            continue;
        }
        misses[outcome.folder].push_back(outcome.name);
        // A miss is tolerated within the folder's minimum; a wrong blob never is.
        EXPECT_FALSE(outcome.result.payload)
            << outcome.name << " gave " << outcome.found() << ", expected " << outcome.expected;
    }
    for (const std::string& folder : corpusFolders()) {
        const int count = passes[folder];
        const std::string missed = joined(misses[folder]);
        std::printf("corpus %s: %d of %d read as expected; missed:%s\n", folder.c_str(), count,
                    count + static_cast<int>(misses[folder].size()), missed.c_str());
        const std::optional<int> minimum = readMinimum(kCorpus / folder / "minimum_passes");
        if (!minimum) {
            ADD_FAILURE() << folder << ": minimum_passes is missing or not a whole number";
            continue;
        }
        EXPECT_GE(count, *minimum) << folder << ": only " << count << " read, minimum " << *minimum
                                   << "; missed:" << missed;
    }
}

TEST(VisualCodeCorpusTest, HoldsExactlyTheListedPictures) {
    const std::set<std::string> folders = corpusFolders();
    ASSERT_FALSE(folders.empty());
    for (const std::string& folder : folders) {
        const fs::path listFile = kCorpus / folder / "pictures";
        if (!fs::is_regular_file(listFile)) {
            ADD_FAILURE() << folder << ": no pictures file listing the folder's pictures";
            continue;
        }
        std::set<std::string> listed;
        std::istringstream lines(readText(listFile));
        for (std::string line; std::getline(lines, line);) {
            line = trimmed(line);
            if (!line.empty() && !listed.insert(line).second)
                ADD_FAILURE() << folder << ": " << line << " listed twice";
        }
        // Files the decode pass would skip (say a .jpeg) count as extra too: an added picture must not go unread.
        std::set<std::string> present;
        std::vector<std::string> unread;
        for (const auto& entry : fs::directory_iterator(kCorpus / folder)) {
            if (!entry.is_regular_file()) continue;
            if (isPicture(entry.path()))
                present.insert(entry.path().filename().string());
            else if (!isExpectationFile(entry.path()) && entry.path().filename() != "golden.txt")
                unread.push_back(entry.path().filename().string());
        }
        std::vector<std::string> missing;
        std::vector<std::string> extra;
        std::set_difference(listed.begin(), listed.end(), present.begin(), present.end(), std::back_inserter(missing));
        std::set_difference(present.begin(), present.end(), listed.begin(), listed.end(), std::back_inserter(extra));
        std::sort(unread.begin(), unread.end());
        // Equal counts are not enough: a renamed picture is one missing and one extra.
        EXPECT_TRUE(missing.empty() && extra.empty())
            << folder << ": expected " << listed.size() << " pictures, found " << present.size()
            << "; missing:" << joined(missing) << "; extra:" << joined(extra);
        EXPECT_TRUE(unread.empty()) << folder << ": files the test does not read:" << joined(unread);
    }
}

TEST(VisualCodeCorpusTest, MatchesTheGoldenResults) {
    const fs::path golden = kCorpus / "golden.txt";
    std::string lines;
    for (const Outcome& outcome : corpus()) {
        if (outcome.firstPass) lines += goldenLine(outcome.name, *outcome.firstPass) + "\n";
    }
    if (std::getenv("ZELVIO_WRITE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary | std::ios::trunc) << lines;
        GTEST_SKIP() << "wrote " << golden;
    }
    std::istringstream expected(readText(golden));
    std::istringstream actual(lines);
    std::string want;
    std::string got;
    while (std::getline(expected, want)) {
        ASSERT_TRUE(std::getline(actual, got)) << "missing: " << want;
        EXPECT_EQ(got, want);
    }
    EXPECT_FALSE(std::getline(actual, got)) << "not in golden.txt: " << got;
}

// The later passes run only after the first one misses, and a miss of all of them reports the first one's search.
TEST(VisualCodeCorpusTest, LaterPassesOnlyReadWhatTheFirstMisses) {
    int readLater = 0;
    for (const Outcome& outcome : corpus()) {
        if (!outcome.firstPass) continue;
        if (outcome.firstPass->payload || !outcome.result.payload) {
            EXPECT_EQ(goldenLine(outcome.name, outcome.result), goldenLine(outcome.name, *outcome.firstPass));
        } else {
            ++readLater;
            EXPECT_EQ(outcome.result.diagnostics.stage, VisualCodeStage::ok) << outcome.name;
        }
    }
    std::printf("corpus: %d pictures read by the later passes only\n", readLater);
}

// A trace holds every image searched, first pass and later ones, and the dots of the reading that succeeded.
TEST(VisualCodeCorpusTest, ATraceShowsEveryImageSearched) {
    const auto later = std::find_if(corpus().begin(), corpus().end(), [](const Outcome& outcome) {
        return outcome.firstPass && !outcome.firstPass->payload && outcome.result.payload;
    });
    ASSERT_NE(later, corpus().end());
    DecodeTrace trace;
    const VisualCodeDecodeResult traced =
        VisualCodeDecoder().decodeDetailed(asBytes(readText(kCorpus / later->name)), &trace);
    EXPECT_EQ(traced.payload, later->result.payload);
    ASSERT_FALSE(trace.views.empty());
    EXPECT_EQ(trace.views.front().label, "first-center-rot0-zoom");  // the neighbourhood of its best triple, first
    const TracedView& last = trace.views.back();
    EXPECT_EQ(last.label, "local-full");
    EXPECT_EQ(last.dots.size(), VisualCodeFormat::kDataBits);
    EXPECT_EQ(last.ink.pixels.size(), last.gray.pixels.size());
    for (const TracedView& view : trace.views)
        EXPECT_EQ(view.gray.width * view.gray.height, static_cast<int>(view.gray.pixels.size()));
    // The first pass's images are searched side by side; the trace still lists them in search order.
    std::vector<std::string> images;
    for (const TracedView& view : trace.views) {
        const std::string image = view.label.substr(0, view.label.find("-zoom"));
        if (images.empty() || images.back() != image) images.push_back(image);
    }
    const std::vector<std::string> order{"first-center-rot0", "first-center-rot1", "first-center-rot2",
                                         "first-center-rot3", "first-full-rot0",   "first-full-rot1",
                                         "first-full-rot2",   "first-full-rot3",   "local-full"};
    EXPECT_EQ(images, order);
}

}  // namespace
}  // namespace zelvio
