// Every picture of the corpus, decoded in one go: each folder must read at least its minimum_passes pictures,
// no picture may give a wrong blob, and the full results must match golden.txt (the decoder's results before
// any speed-up; only elapsedMs may differ). ZELVIO_WRITE_GOLDEN=1 rewrites golden.txt instead.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "visual_code/decoder.h"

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

struct Outcome {
    std::string name;  // relative to the corpus
    std::string folder;
    std::string expected;  // hex or "none"
    VisualCodeDecodeResult result;

    std::string found() const { return result.payload ? toHex(*result.payload) : "none"; }
};

// Everything but elapsedMs, with doubles written exactly.
std::string goldenLine(const Outcome& outcome) {
    const VisualCodeDecodeDiagnostics& d = outcome.result.diagnostics;
    std::string markers;
    for (const std::string& summary : d.markerSummaries) markers += (markers.empty() ? "" : "|") + summary;
    char best[32] = "none";
    if (d.bestTripleError) std::snprintf(best, sizeof best, "%.17g", *d.bestTripleError);
    std::ostringstream line;
    line << outcome.name << " payload=" << outcome.found() << " stage=" << d.stage << " crop=" << d.crop
         << " rot=" << d.rotationIndex << " size=" << d.imageWidth << "x" << d.imageHeight << " otsu=" << d.threshold
         << " blobs=" << d.blobCount << " markers=" << markers << " triples=" << d.tripleCount << " best=" << best
         << " rs=" << d.rsAttempts;
    return line.str();
}

std::vector<Outcome> decodeCorpus() {
    std::vector<fs::path> pictures;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus)) {
        const std::string extension = entry.path().extension().string();
        if (extension == ".png" || extension == ".jpg") pictures.push_back(entry.path());
    }
    std::sort(pictures.begin(), pictures.end());
    const VisualCodeDecoder decoder;
    std::vector<Outcome> outcomes;
    for (const fs::path& picture : pictures) {
        const std::string bytes = readText(picture);
        Outcome outcome{fs::relative(picture, kCorpus).string(),
                        fs::relative(picture.parent_path(), kCorpus).string(),
                        trimmed(readText(fs::path(picture).replace_extension(".expected"))),
                        decoder.decodeDetailed(asBytes(bytes))};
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
        EXPECT_FALSE(outcome.result.payload) << outcome.name << " gave " << outcome.found() << ", expected "
                                             << outcome.expected;
    }
    for (const auto& [folder, count] : passes) {
        const int minimum = std::stoi(readText(kCorpus / folder / "minimum_passes"));
        std::string missed;
        for (const std::string& name : misses[folder]) missed += " " + name;
        EXPECT_GE(count, minimum) << folder << ": missed" << missed;
        std::printf("corpus %s: %d of %d read as expected; missed:%s\n", folder.c_str(), count,
                    count + static_cast<int>(misses[folder].size()), missed.empty() ? " none" : missed.c_str());
    }
}

TEST(VisualCodeCorpusTest, MatchesTheGoldenResults) {
    const fs::path golden = kCorpus / "golden.txt";
    std::string lines;
    for (const Outcome& outcome : corpus()) lines += goldenLine(outcome) + "\n";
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

}  // namespace
}  // namespace zelvio
