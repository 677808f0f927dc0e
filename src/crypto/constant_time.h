#pragma once

#include "base/bytes.h"

namespace zelvio {

// Compares secrets without leaking where they differ; different lengths compare unequal.
[[nodiscard]] bool constantTimeEqual(ByteView a, ByteView b) noexcept;

}  // namespace zelvio
