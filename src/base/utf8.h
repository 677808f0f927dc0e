#pragma once

#include <cstddef>
#include <string_view>

namespace zelvio {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view text) noexcept;

// The length of the strict UTF-8 sequence that `text` starts with; 0 when it starts with none (or is empty).
std::size_t utf8SequenceLength(std::string_view text) noexcept;

}  // namespace zelvio
