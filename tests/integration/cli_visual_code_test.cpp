// zelvio-cli render and decode end to end: the rendered circle reads back turned and mirrored, and failures
// give the documented exit codes and JSON.

#include <gtest/gtest.h>

#include <QImage>
#include <QTransform>

#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/json.h"
#include "support/temp_dir.h"

namespace zelvio {
namespace {

const std::string kBlob =
    "5a4c4c4b0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f202122232425262728292a2b2c2d2e2f30313233"
    "3435363738393a3b3c3d3e3f40414243444546474849";

struct CliRun {
    int exitCode;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

CliRun cli(const testing::TempDir& dir, const std::string& arguments) {
    const auto out = dir.path() / "stdout";
    const auto err = dir.path() / "stderr";
    const std::string command = std::string(ZELVIO_CLI) + " " + arguments + " >" + out.string() + " 2>" + err.string();
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
}

TEST(VisualCodeCliTest, RenderedCircleDecodesTurnedAndMirrored) {
    const testing::TempDir dir;
    const auto circle = dir.path() / "circle.png";
    ASSERT_EQ(cli(dir, "render " + kBlob + " --size 480 -o " + circle.string()).exitCode, 0);
    const QImage drawn(QString::fromStdString(circle.string()));
    ASSERT_EQ(drawn.width(), 480);
    std::string pictures;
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
        EXPECT_EQ(result["blob"], kBlob);
        EXPECT_EQ(result["kind"], "none");
        EXPECT_TRUE(result["fail"].is_null());
        EXPECT_EQ(result["diagnostics"]["stage"], "ok");
        std::vector<std::string> keys;
        for (const auto& item : result["diagnostics"].items()) keys.push_back(item.key());
        EXPECT_EQ(keys, (std::vector<std::string>{"stage", "crop", "rotationIndex", "imageWidth", "imageHeight",
                                                  "threshold", "blobCount", "markerSummaries", "tripleCount",
                                                  "bestTripleError", "rsAttempts", "elapsedMs"}));
    }
}

TEST(VisualCodeCliTest, ReportsPicturesWithoutACircle) {
    const testing::TempDir dir;
    const auto blank = dir.path() / "blank.png";
    QImage white(200, 150, QImage::Format_RGB32);
    white.fill(Qt::white);
    ASSERT_TRUE(white.save(QString::fromStdString(blank.string())));
    const CliRun run = cli(dir, "decode --json " + blank.string());
    EXPECT_EQ(run.exitCode, 1);
    const Json result = parseJsonDocument(run.out).at(0);
    EXPECT_EQ(result["fail"], "noCode");
    EXPECT_EQ(result["message"], "No circular code found in frame");
    EXPECT_TRUE(result["blob"].is_null());
    EXPECT_EQ(result["diagnostics"]["stage"], "blobs");
    EXPECT_EQ(result["diagnostics"]["rotationIndex"], 3);
    EXPECT_TRUE(result["diagnostics"]["bestTripleError"].is_null());
}

TEST(VisualCodeCliTest, RefusesWrongArguments) {
    const testing::TempDir dir;
    const std::string out = (dir.path() / "x.png").string();
    const CliRun shortBlob = cli(dir, "render 0102 -o " + out);
    EXPECT_EQ(shortBlob.exitCode, 1);
    EXPECT_EQ(shortBlob.err, "Invalid argument(s): Blob must be 77 bytes, got 2\n");
    EXPECT_EQ(cli(dir, "render " + kBlob).exitCode, 2);
    EXPECT_EQ(cli(dir, "render " + kBlob + " --size 0 -o " + out).exitCode, 2);
    EXPECT_EQ(cli(dir, "render zz -o " + out).exitCode, 1);
    EXPECT_EQ(cli(dir, "decode").exitCode, 2);
}

}  // namespace
}  // namespace zelvio
