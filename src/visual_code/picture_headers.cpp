/*
 * Reads sizes and structure straight from the bytes of JPEG, GIF and TIFF files, without touching
 * pixel data. For a JPEG, jpegScans walks the marker segments, takes block counts per component
 * from the first frame header and then charges each scan header for the components it names. The
 * GIF and TIFF checks stand alone and share no state with it. Input that ends too soon leads to an
 * early stop, an empty result or false, not to an exception.
 */
#include "visual_code/picture_headers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace zelvio {
namespace {

// Big-endian, as JPEG stores its numbers. A value that runs past the end gives -1, which callers
// catch with their own lower bounds (height <= 0, length < 2).
int readU16(ByteView bytes, std::size_t at) {
    return at + 1 < bytes.size() ? (bytes[at] << 8) | bytes[at + 1] : -1;
}

// Rounds up, for a >= 0 and b > 0: ceilDiv(17, 16) is 32 / 16 = 2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) {
    return (a + b - 1) / b;
}

// The SOF markers. C4 (DHT), C8 (JPG) and CC (DAC) lie in the same range but do not start a frame.
bool isFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool isProgressiveFrame(std::uint8_t marker) {
    return marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
}

struct JpegComponent {
    std::uint8_t id = 0;
    std::int64_t blocks = 0;  // whole MCUs, as libjpeg pads each component's blocks
};

// The components of the frame header whose length field is at `at`; nothing when libjpeg would refuse it.
std::optional<std::vector<JpegComponent>> frameComponents(ByteView bytes, std::size_t at) {
    // Offsets count from the length field: two bytes of length, one of precision, then height,
    // width and the component count. From offset 8 on, each component takes three bytes, the
    // second holding its sampling factors.
    const int height = readU16(bytes, at + 3);
    const int width = readU16(bytes, at + 5);
    const int count = at + 7 < bytes.size() ? bytes[at + 7] : 0;
    // Must come before sampling is called, which indexes the bytes without a check of its own.
    if (height <= 0 || width <= 0 || count == 0 || at + 8 + 3 * static_cast<std::size_t>(count) > bytes.size())
        return std::nullopt;
    const auto sampling = [&](int i) { return bytes[at + 9 + 3 * static_cast<std::size_t>(i)]; };
    // Starting at 1 keeps the divisors below above zero even when every sampling factor is 0.
    int maxH = 1;
    int maxV = 1;
    for (int i = 0; i < count; ++i) {
        maxH = std::max(maxH, sampling(i) >> 4);
        maxV = std::max(maxV, sampling(i) & 0x0F);
    }
    // An MCU covers 8 * maxH by 8 * maxV pixels. With 100×50 pixels, luma sampled 2×2 and chroma
    // 1×1, there are 7×4 MCUs, so luma has 14 * 8 = 112 blocks and each chroma component 28.
    const std::int64_t mcuColumns = ceilDiv(width, 8 * std::int64_t{maxH});
    const std::int64_t mcuRows = ceilDiv(height, 8 * std::int64_t{maxV});
    std::vector<JpegComponent> components;
    components.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        components.push_back({bytes[at + 8 + 3 * static_cast<std::size_t>(i)],
                              mcuColumns * (sampling(i) >> 4) * mcuRows * (sampling(i) & 0x0F)});
    }
    return components;
}

// The bytes of a TIFF field's integer type (BYTE, SHORT, LONG, LONG8 and their signed kinds); 0 for others.
std::size_t tiffIntegerWidth(std::uint64_t type) {
    switch (type) {
        case 1:
        case 6:
            return 1;
        case 3:
        case 8:
            return 2;
        case 4:
        case 9:
            return 4;
        case 16:
        case 17:
            return 8;
        default:
            return 0;
    }
}

// 64 coefficients of 2 bytes per block.
constexpr std::int64_t kCoefficientBytesPerBlock = 128;

}  // namespace

JpegScans jpegScans(ByteView bytes) {
    JpegScans found;
    std::vector<JpegComponent> components;
    bool progressive = false;
    std::size_t at = 2;  // after SOI
    while (at < bytes.size()) {
        if (bytes[at] != 0xFF) {
            ++at;  // entropy-coded data
            continue;
        }
        while (at < bytes.size() && bytes[at] == 0xFF) ++at;
        if (at >= bytes.size()) break;
        const std::uint8_t marker = bytes[at++];
        // These codes carry no length field: a stuffed 00 within entropy-coded data, TEM, the
        // restart markers and SOI. Reading a length after them would skip over real data.
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
        if (marker == 0xD9) break;
        const int length = readU16(bytes, at);
        // A length counts its own two bytes, so less than 2 is malformed; the -1 of a cut-off
        // field ends the walk here too.
        if (length < 2) break;
        if (isFrameMarker(marker) && components.empty()) {
            std::optional<std::vector<JpegComponent>> frame = frameComponents(bytes, at);
            if (!frame) return {};
            components = std::move(*frame);
            progressive = isProgressiveFrame(marker);
        } else if (marker == 0xDA) {
            if (components.empty() || at + 2 >= bytes.size()) break;
            const std::size_t inScan = bytes[at + 2];
            // Charged once, at the first scan. With three components, a sequential picture whose
            // first scan names all three adds nothing, while one that starts with a single
            // component adds the blocks of all three.
            if (found.scans == 0 && (progressive || inScan < components.size())) {
                for (const JpegComponent& component : components)
                    found.coefficientBytes += component.blocks * kCoefficientBytesPerBlock;
            }
            ++found.scans;
            // The count is followed by pairs of component id and table selectors, hence the step
            // of 2. Ids that the frame did not declare add nothing.
            for (std::size_t i = 0; i < inScan && at + 3 + 2 * i < bytes.size(); ++i) {
                const std::uint8_t id = bytes[at + 3 + 2 * i];
                const auto component = std::find_if(components.begin(), components.end(),
                                                    [id](const JpegComponent& c) { return c.id == id; });
                if (component != components.end()) found.scanBlocks += component->blocks;
            }
        }
        // Still counted from the length field, so this lands just behind the segment; after a scan
        // header that is entropy-coded data, which the loop crosses byte by byte.
        at += static_cast<std::size_t>(length);
    }
    return found;
}

std::optional<PictureSize> gifScreen(ByteView bytes) {
    const auto startsWith = [bytes](std::string_view magic) {
        return bytes.size() >= magic.size() && std::equal(magic.begin(), magic.end(), bytes.begin());
    };
    if (bytes.size() < 10 || !(startsWith("GIF87a") || startsWith("GIF89a"))) return std::nullopt;
    // Little-endian after the six signature bytes: 0x40 0x01 is 64 + 256 = 320.
    return PictureSize{bytes[6] | (bytes[7] << 8), bytes[8] | (bytes[9] << 8)};
}

bool isJpegCompressedTiff(ByteView bytes) {
    constexpr int kCompressionTag = 259;
    constexpr std::array<std::uint64_t, 2> kJpegCompressions{6, 7};  // old-style and current JPEG
    if (bytes.size() < 8) return false;
    const bool littleEndian = bytes[0] == 'I' && bytes[1] == 'I';
    if (!littleEndian && !(bytes[0] == 'M' && bytes[1] == 'M')) return false;
    const auto read = [&](std::uint64_t at, std::size_t width) -> std::optional<std::uint64_t> {
        // Compares by subtraction, since offsets come from the file and at + width could wrap
        // round.
        if (at > bytes.size() || width > bytes.size() - at) return std::nullopt;
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const std::uint64_t byte = bytes[at + (littleEndian ? width - 1 - i : i)];
            value = (value << 8) | byte;
        }
        return value;
    };
    const std::optional<std::uint64_t> version = read(2, 2);
    const bool bigTiff = version == 43;
    // A failed read leaves version empty, which equals neither 42 nor 43 and so ends here as well.
    if (version != 42 && !bigTiff) return false;
    const std::size_t offsetWidth = bigTiff ? 8 : 4;
    const std::optional<std::uint64_t> directory = read(bigTiff ? 8 : 4, offsetWidth);
    if (!directory) return false;
    const std::optional<std::uint64_t> entries = read(*directory, bigTiff ? 8 : 2);
    if (!entries) return false;
    const std::uint64_t first = *directory + (bigTiff ? 8 : 2);
    const std::uint64_t entrySize = bigTiff ? 20 : 12;
    for (std::uint64_t i = 0; i < *entries; ++i) {
        const std::uint64_t entry = first + i * entrySize;
        const std::optional<std::uint64_t> tag = read(entry, 2);
        // Also bounds the loop: however large the stated entry count, the first entry beyond the
        // bytes ends it.
        if (!tag) return false;
        if (*tag != kCompressionTag) continue;
        // The value sits at the start of the entry's value field.
        const std::size_t width = tiffIntegerWidth(read(entry + 2, 2).value_or(0));
        // Tag and type take two bytes each and the count offsetWidth, so the value starts at 8 in
        // a classic entry and at 12 in a BigTIFF one. Reading just the type's width matters in
        // big-endian files, where a SHORT fills the first two bytes of the field.
        const std::optional<std::uint64_t> compression =
            width == 0 ? std::nullopt : read(entry + 4 + offsetWidth, width);
        return compression &&
               std::find(kJpegCompressions.begin(), kJpegCompressions.end(), *compression) != kJpegCompressions.end();
    }
    return false;
}

}  // namespace zelvio
