#pragma once

#include <array>
#include <memory>

#include "base/bytes.h"

namespace zelvio {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

Sha256Digest sha256(ByteView data);

// The digest of data that arrives in pieces (a file read block by block), in constant memory.
class Sha256 {
public:
    Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    ~Sha256();

    void update(ByteView piece);
    // The digest of everything given so far; the hash takes no more pieces afterwards.
    Sha256Digest finish();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

}  // namespace zelvio
