#pragma once
// Secret bytes compared with plain ones, as tests compare a decoded blob with the blob drawn. Found by
// argument-dependent lookup (the wiping allocator lives in zelvio), also inside std::optional's comparisons;
// C++20 derives the reversed and the != forms.

#include <algorithm>

#include "base/bytes.h"

namespace zelvio {

inline bool operator==(const SecretBytes& secret, const Bytes& plain) {
    return std::equal(secret.begin(), secret.end(), plain.begin(), plain.end());
}

}  // namespace zelvio
