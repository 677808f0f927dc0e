#include "core/vault_account_groups.h"

#include <locale.h>
#include <algorithm>
#include <cwctype>
#include <string>

#include "base/text.h"

namespace zelvio {
namespace {

// The C.UTF-8 locale of the C library carries the Unicode case tables; it is opened once and never freed.
locale_t unicodeLocale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

void appendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

// Unicode simple lower-casing of UTF-8 text. Bytes that do not start a well-formed sequence are copied as they are,
// so comparing the results keeps code-point order.
std::string toLowerUnicode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const locale_t locale = unicodeLocale();
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead >= 'A' && lead <= 'Z' ? lead + ('a' - 'A') : lead);
            ++i;
            continue;
        }
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
        char32_t codePoint = length == 4 ? lead & 0x07 : length == 3 ? lead & 0x0F : lead & 0x1F;
        bool wellFormed = length != 0 && i + length <= text.size();
        for (std::size_t k = 1; wellFormed && k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            wellFormed = (next & 0xC0) == 0x80;
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (!wellFormed || locale == static_cast<locale_t>(nullptr)) {
            out += text[i];
            ++i;
            continue;
        }
        appendUtf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(codePoint), locale)));
        i += length;
    }
    return out;
}

struct SortKey {
    std::string issuer;
    std::string label;
};

SortKey sortKey(const AuthAccount& account) {
    return {toLowerUnicode(account.issuer), toLowerUnicode(account.label)};
}

// std::string compares as unsigned bytes, which for UTF-8 is code-point order.
int compareKeys(const SortKey& a, const SortKey& b) {
    if (const int issuer = a.issuer.compare(b.issuer); issuer != 0) return issuer;
    return a.label.compare(b.label);
}

bool isWordChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool isAdminIssuer(std::string_view lowerIssuer) {
    std::size_t start = 0;
    while (start < lowerIssuer.size()) {
        while (start < lowerIssuer.size() && !isWordChar(lowerIssuer[start])) ++start;
        std::size_t end = start;
        while (end < lowerIssuer.size() && isWordChar(lowerIssuer[end])) ++end;
        if (lowerIssuer.substr(start, end - start) == "admin") return true;
        start = end;
    }
    return false;
}

std::vector<AuthAccount> sorted(std::vector<std::pair<SortKey, const AuthAccount*>> keyed) {
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return compareKeys(a.first, b.first) < 0; });
    std::vector<AuthAccount> accounts;
    accounts.reserve(keyed.size());
    for (const auto& [key, account] : keyed) accounts.push_back(*account);
    return accounts;
}

}  // namespace

VaultAccountGroups groupVaultAccounts(const std::vector<AuthAccount>& accounts) {
    std::vector<std::pair<SortKey, const AuthAccount*>> regular;
    std::vector<std::pair<SortKey, const AuthAccount*>> admin;
    for (const AuthAccount& account : accounts) {
        SortKey key = sortKey(account);
        auto& group = isAdminIssuer(key.issuer) ? admin : regular;
        group.emplace_back(std::move(key), &account);
    }
    return {sorted(std::move(regular)), sorted(std::move(admin))};
}

int compareVaultAccounts(const AuthAccount& a, const AuthAccount& b) {
    return compareKeys(sortKey(a), sortKey(b));
}

bool isVaultSearchActive(std::string_view query) {
    return !trimWhitespace(query).empty();
}

std::vector<AuthAccount> filterVaultAccounts(const std::vector<AuthAccount>& accounts, std::string_view query) {
    const std::string needle = toLowerUnicode(trimWhitespace(query));
    if (needle.empty()) return accounts;
    std::vector<AuthAccount> matches;
    for (const AuthAccount& account : accounts) {
        if (toLowerUnicode(account.issuer).find(needle) != std::string::npos ||
            toLowerUnicode(account.label).find(needle) != std::string::npos) {
            matches.push_back(account);
        }
    }
    return matches;
}

}  // namespace zelvio
