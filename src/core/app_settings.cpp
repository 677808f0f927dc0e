#include "core/app_settings.h"

#include <charconv>
#include <exception>

#include "base/text.h"
#include "platform/secure_store.h"

namespace zelvio {

bool parseStoredFlag(const std::optional<std::string>& stored) {
    return stored && *stored == "1";
}

std::int64_t parseStoredClipboardSeconds(const std::optional<std::string>& stored) {
    constexpr std::int64_t kDefault = 30;
    if (!stored) return kDefault;
    std::string_view text = trimWhitespace(*stored);
    // from_chars takes a leading "-" but not "+".
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') return kDefault;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return kDefault;
    return value;
}

AppSettings OsAppSettingsStore::load() {
    // A failed read propagates: the caller must not take the defaults for what is stored.
    const auto hideCodes = store_.read(kHideCodesKey);
    const auto lockOnBackground = store_.read(kLockOnBackgroundKey);
    const auto clipboardSeconds = store_.read(kClipboardClearSecondsKey);
    return AppSettings{.hideCodes = parseStoredFlag(hideCodes),
                       .lockOnBackground = parseStoredFlag(lockOnBackground),
                       .clipboardClearSeconds = parseStoredClipboardSeconds(clipboardSeconds),
                       .hydrated = true};
}

void OsAppSettingsStore::save(const AppSettings& settings) {
    try {
        store_.write(kHideCodesKey, settings.hideCodes ? "1" : "0");
        store_.write(kLockOnBackgroundKey, settings.lockOnBackground ? "1" : "0");
        store_.write(kClipboardClearSecondsKey, std::to_string(settings.clipboardClearSeconds));
    } catch (const std::exception&) {
        // The running app keeps the new value; it is lost only at the next start.
    }
}

}  // namespace zelvio
