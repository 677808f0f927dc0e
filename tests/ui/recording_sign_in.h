#pragma once
// A sign-in channel that answers as a test says and remembers what it was asked, and the scripted device
// authentication beside it.

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "scan_login/scan_login_client.h"
#include "support/scripted_device_auth.h"

namespace zelvio::testing {

// The admin website asking from Edge on Windows, with "47" as its match code.
inline ScanLoginContext adminSignInContext() {
    return {.relyingParty = {6, "Zelvio Admin", "https://auth.vesk.test", "Zelvio Admin"},
            .origin = "https://auth.vesk.test",
            .userAgent = "Mozilla/5.0 (Windows NT 10.0) Chrome/120.0 Safari/537.36 Edg/120.0",
            .matchCode = "47",
            .matchChoices = {"18", "47", "63", "92"}};
}

class RecordingSignInService : public ScanLoginService {
public:
    explicit RecordingSignInService(ScanLoginContext context = adminSignInContext()) : context_(std::move(context)) {}

    ScanLoginContext loadContext(const ScanLoginPayload& /*payload*/) override {
        record("context");
        if (contextFailure) std::rethrow_exception(contextFailure);
        return context_;
    }
    void approve(const ScanLoginPayload& /*payload*/, const ScanLoginContext& /*context*/, const AuthAccount& account,
                 std::string_view chosenMatchCode) override {
        record("approve " + account.id + " " + std::string(chosenMatchCode));
        if (approveFailure) std::rethrow_exception(approveFailure);
    }
    void reject(const ScanLoginPayload& /*payload*/) override { record("reject"); }
    void close() override { record("close"); }

    std::vector<std::string> calls() const {
        const std::lock_guard lock(mutex_);
        return calls_;
    }

    std::exception_ptr contextFailure;
    std::exception_ptr approveFailure;

private:
    void record(std::string call) {
        const std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }

    ScanLoginContext context_;
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace zelvio::testing
