#include "platform/secret_redaction.h"

#include <algorithm>
#include <vector>

namespace zelvio {

std::string withoutSecrets(std::string_view text, std::span<const std::string_view> secrets) {
    constexpr std::size_t kShortestSecret = 4;
    // Marked on the original text, so a secret is never looked for in a replacement made before.
    std::vector<bool> hidden(text.size(), false);
    for (const std::string_view secret : secrets) {
        if (secret.size() < kShortestSecret) continue;
        std::size_t markedUntil = 0;
        for (auto at = text.find(secret); at != std::string_view::npos; at = text.find(secret, at + 1)) {
            const std::size_t end = at + secret.size();
            std::fill(hidden.begin() + static_cast<std::ptrdiff_t>(std::max(at, markedUntil)),
                      hidden.begin() + static_cast<std::ptrdiff_t>(end), true);
            markedUntil = end;
        }
    }
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!hidden[i]) {
            result += text[i];
        } else if (i == 0 || !hidden[i - 1]) {
            result += "[hidden]";
        }
    }
    return result;
}

}  // namespace zelvio
