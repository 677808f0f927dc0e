#pragma once
// A website's sign-in channel answered from memory, so the approval page can be pictured in each state without a
// network.

#include <condition_variable>
#include <mutex>
#include <utility>

#include "base/errors.h"
#include "scan_login/scan_login_client.h"

namespace zelvio {

class CannedSignInService : public ScanLoginService {
public:
    enum class Answer {
        context,  // the canned context at once
        never,    // the context is still loading when the page closes
        refused,  // the website's context does not match the packet
    };

    CannedSignInService(Answer answer, ScanLoginContext context) : answer_(answer), context_(std::move(context)) {}

    ScanLoginContext loadContext(const ScanLoginPayload& /*payload*/) override {
        if (answer_ == Answer::refused) throw FormatError("Sign-in context does not match this code");
        if (answer_ == Answer::never) {
            std::unique_lock lock(mutex_);
            closedChanged_.wait(lock, [this] { return closed_; });
            throw NetworkError("The connection was closed");
        }
        return context_;
    }
    void approve(const ScanLoginPayload& /*payload*/, const ScanLoginContext& /*context*/,
                 const AuthAccount& /*account*/, std::string_view /*chosenMatchCode*/) override {}
    void reject(const ScanLoginPayload& /*payload*/) override {}
    void close() override {
        const std::lock_guard lock(mutex_);
        closed_ = true;
        closedChanged_.notify_all();
    }

private:
    Answer answer_;
    ScanLoginContext context_;
    std::mutex mutex_;
    std::condition_variable closedChanged_;
    bool closed_ = false;
};

}  // namespace zelvio
