// Peak memory of decoding a 48-megapixel photo. A process of its own, since VmHWM is the whole process's
// high-water mark. The photo is drawn and written as a JPEG by a forked child, so its 48 MP canvas never
// counts here; this process only holds the JPEG's bytes and what decoding it takes.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <QImageWriter>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "test_pictures.h"
#include "visual_code/decoder.h"

namespace zelvio {
namespace {

constexpr int kPhotoWidth = 8000;
constexpr int kPhotoHeight = 6000;
// Decoded at full size the photo alone takes 192 MB (4 bytes a pixel).
constexpr long kPeakLimitKb = 200L * 1000;

// The circle, 40 % of the shorter side, in the middle of a plain white 8000 × 6000 photo.
bool writePhoto(const Bytes& blob, const std::string& path) {
    const int side = kPhotoHeight * 2 / 5;
    const RgbImage circle = testing::circle(blob, side);
    QImage photo(kPhotoWidth, kPhotoHeight, QImage::Format_RGB888);
    photo.fill(Qt::white);
    const int left = (kPhotoWidth - side) / 2;
    const int top = (kPhotoHeight - side) / 2;
    for (int y = 0; y < side; ++y) {
        std::memcpy(photo.scanLine(top + y) + static_cast<std::ptrdiff_t>(left) * 3,
                    &circle.rgb[static_cast<std::size_t>(y) * side * 3], static_cast<std::size_t>(side) * 3);
    }
    QImageWriter writer(QString::fromStdString(path), "jpeg");
    writer.setQuality(85);
    return writer.write(photo);
}

long peakResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

TEST(PictureMemoryTest, DecodesA48MegapixelJpegWithin200MB) {
    const Bytes blob = testing::sampleBlob(48);
    std::string path = (std::filesystem::temp_directory_path() / "zelvio-photo-XXXXXX").string();
    const int fd = mkstemp(path.data());
    ASSERT_GE(fd, 0);
    close(fd);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(writePhoto(blob, path) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    std::ifstream file(path, std::ios::binary);
    const Bytes jpeg((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_GT(jpeg.size(), 1000U);

    const long before = peakResidentKb();
    const VisualCodeDecodeResult result = VisualCodeDecoder().decodeDetailed(jpeg);
    const long peak = peakResidentKb();
    EXPECT_EQ(result.payload, blob);
    EXPECT_LT(peak, kPeakLimitKb) << "peak before decoding: " << before << " kB";
}

}  // namespace
}  // namespace zelvio
