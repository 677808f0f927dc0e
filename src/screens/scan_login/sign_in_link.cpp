#include "screens/scan_login/sign_in_link.h"

#include <QJSEngine>

#include <exception>
#include <optional>
#include <utility>

#include "scan_login/scan_login_payload.h"
#include "state/error_description.h"

namespace zelvio {
namespace {

std::optional<ScanResult> startRequest;
QString startProblem;

}  // namespace

void SignInLink::setStartLink(const QString& link, std::chrono::system_clock::time_point now) {
    const std::string text = link.toStdString();
    if (!ScanLoginPayload::isSignInDeepLink(text)) return;
    try {
        VisualEnrollResult request;
        request.scanLogin = ScanLoginPayload::decodeDeepLink(text, now);
        startRequest = ScanResult(std::move(request));
    } catch (...) {
        startProblem = QStringLiteral("Sign-in link rejected: ") + describeError(std::current_exception());
    }
}

bool SignInLink::pending() const {
    return startRequest.has_value();
}

QString SignInLink::problem() const {
    return startProblem;
}

ScanResult SignInLink::take() {
    ScanResult request = startRequest.value_or(ScanResult());
    startRequest.reset();
    return request;
}

SignInLink* SignInLink::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    return new SignInLink;
}

}  // namespace zelvio
