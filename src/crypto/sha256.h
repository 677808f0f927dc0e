#pragma once

#include <array>

#include "base/bytes.h"

namespace zelvio {

inline constexpr std::size_t kSha256Size = 32;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

Sha256Digest sha256(ByteView data);

}  // namespace zelvio
