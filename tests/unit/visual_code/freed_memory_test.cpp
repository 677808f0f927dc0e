// A decoded blob can carry a key or a token: no block the decoder frees may still hold it. A process of its own,
// since it replaces the global operator delete to look into every block freed while it watches.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "test_pictures.h"
#include "visual_code/decoder.h"

namespace {

std::atomic<bool> watching{false};
std::array<std::uint8_t, 16> needle{};
std::atomic<int> blocksHoldingIt{0};

void look(void* block) noexcept {
    if (block == nullptr || !watching.load()) return;
    const auto* bytes = static_cast<const std::uint8_t*>(block);
    const std::size_t size = malloc_usable_size(block);
    if (std::search(bytes, bytes + size, needle.begin(), needle.end()) != bytes + size) ++blocksHoldingIt;
}

}  // namespace

// Every plain new and delete goes through malloc and free, so that each freed block is looked into.
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new(std::size_t size) {
    if (void* block = operator new(size, std::nothrow)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept {
    look(block);
    std::free(block);
}
void operator delete(void* block, std::size_t /*size*/) noexcept {
    operator delete(block);
}
void operator delete(void* block, const std::nothrow_t& /*tag*/) noexcept {
    operator delete(block);
}

namespace zelvio {
namespace {

// Blocks freed while decoding the picture and dropping its result that still held the blob's first bytes.
int freedCopiesOfTheBlob(const Bytes& picture, const Bytes& blob) {
    std::copy_n(blob.begin(), needle.size(), needle.begin());
    blocksHoldingIt = 0;
    watching = true;
    {
        const VisualCodeDecodeResult result = VisualCodeDecoder().decodeDetailed(picture);
        EXPECT_EQ(result.payload, blob);
    }
    watching = false;
    return blocksHoldingIt.load();
}

// A circle that the first pass reads, and a small one that only the later pass reads: the dots read, the
// Reed–Solomon repairs and the blob returned are all wiped before their memory is given back.
TEST(DecodedBlobTest, NoFreedBlockHoldsIt) {
    const Bytes blob = testing::sampleBlob(61);
    EXPECT_EQ(freedCopiesOfTheBlob(encodePng(testing::circle(blob, 400)), blob), 0);
    EXPECT_EQ(freedCopiesOfTheBlob(encodePng(testing::circle(blob, 128)), blob), 0);
}

}  // namespace
}  // namespace zelvio
