#pragma once
// The three user settings and their persistence in the secure store.

#include <cstdint>
#include <optional>
#include <string>

namespace zelvio {

class SecureStore;

struct AppSettings {
    bool hideCodes = false;
    bool lockOnBackground = false;
    // 0 or less: a copied secret is never cleared from the clipboard. The app never changes it: it is read and
    // written back as stored.
    std::int64_t clipboardClearSeconds = 30;
    // Loaded from the store or set by the user; the settings screen keeps its switches off until then.
    bool hydrated = false;

    bool operator==(const AppSettings&) const = default;
};

inline constexpr const char* kHideCodesKey = "zelvio.settings.hide_codes";
inline constexpr const char* kLockOnBackgroundKey = "zelvio.settings.lock_on_background";
inline constexpr const char* kClipboardClearSecondsKey = "zelvio.settings.clipboard_clear_seconds";

class AppSettingsStore {
public:
    virtual ~AppSettingsStore() = default;
    // The stored settings, hydrated. A store that cannot be read (a locked keyring) throws its error: answering
    // the defaults instead would let the next save overwrite settings that are still there.
    virtual AppSettings load() = 0;
    // Writes all three entries; a failed write skips the rest and is not reported.
    virtual void save(const AppSettings& settings) = 0;
};

class OsAppSettingsStore final : public AppSettingsStore {
public:
    explicit OsAppSettingsStore(SecureStore& store) : store_(store) {}
    AppSettings load() override;
    void save(const AppSettings& settings) override;

private:
    SecureStore& store_;
};

// Reading rules of the stored texts, exposed for their tests.
bool parseStoredFlag(const std::optional<std::string>& stored);
std::int64_t parseStoredClipboardSeconds(const std::optional<std::string>& stored);

}  // namespace zelvio
