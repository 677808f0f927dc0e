#include "screens/settings/app_version.h"

#include <QQmlEngine>

#include "state/app_update_service.h"
#include "state/worker.h"

namespace zelvio {
namespace {

QCoro::Task<> read(AppVersion* target, QString* version) {
    auto job = [] { return installedAppVersion(); };
    try {
        *version = co_await onWorker(target, std::move(job));
    } catch (...) {
        co_return;  // the line keeps showing "…"
    }
    emit target->lineChanged();
}

}  // namespace

AppVersion& AppVersion::instance() {
    // Lives as long as the process: every engine shares it, so the version is read only once.
    static AppVersion* const shared = new AppVersion;
    return *shared;
}

AppVersion* AppVersion::create(QQmlEngine* engine, QJSEngine* scriptEngine) {
    Q_UNUSED(engine);
    Q_UNUSED(scriptEngine);
    AppVersion* shared = &instance();
    QJSEngine::setObjectOwnership(shared, QJSEngine::CppOwnership);
    return shared;
}

QString AppVersion::line() const {
    return version_.isEmpty() ? QStringLiteral("\u2026") : QStringLiteral("v") + version_;
}

void AppVersion::fetch() {
    if (reads_ > 0) return;
    ++reads_;
    runUnawaited(read(this, &version_));
}

}  // namespace zelvio
