#include "state/app_state.h"

#include <QJSEngine>
#include <QtGlobal>

#include "platform/libsecret_store.h"
#include "scan_login/relying_party_directory.h"
#include "state/worker.h"

namespace zelvio {
namespace {

AppState* installedInstance = nullptr;

}  // namespace

AppStateConfig AppStateConfig::platform() {
    auto store = std::make_shared<LibsecretStore>();
    return AppStateConfig{.secureStore = store, .openVault = [store] { return EncryptedVault::platform(store); }};
}

AppState::AppState(AppStateConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {}

AppState::~AppState() {
    if (installedInstance == this) installedInstance = nullptr;
}

VaultNotifier& AppState::vault() {
    if (!vault_) {
        vault_ = std::make_unique<VaultNotifier>(config_.openVault, config_.autofill);
        vault_->load();
    }
    return *vault_;
}

AccountsNotifier& AppState::accounts() {
    if (!accounts_) accounts_ = std::make_unique<AccountsNotifier>(vault());
    return *accounts_;
}

LoginsNotifier& AppState::logins() {
    if (!logins_) logins_ = std::make_unique<LoginsNotifier>(vault());
    return *logins_;
}

SettingsNotifier& AppState::settings() {
    if (!settings_) {
        // The settings store refers to the secure store, which it keeps alive.
        const std::shared_ptr<SecureStore> secure = config_.secureStore;
        std::shared_ptr<AppSettingsStore> store(new OsAppSettingsStore(*secure),
                                                [secure](AppSettingsStore* owned) { delete owned; });
        settings_ = std::make_unique<SettingsNotifier>(std::move(store), codeReveal());
    }
    return *settings_;
}

CodeRevealNotifier& AppState::codeReveal() {
    if (!codeReveal_) codeReveal_ = std::make_unique<CodeRevealNotifier>(config_.revealDuration);
    return *codeReveal_;
}

BoundaryTicker& AppState::boundaryTicker() {
    if (!ticker_) ticker_ = std::make_unique<BoundaryTicker>(config_.clock);
    return *ticker_;
}

const PictureDecoding& AppState::pictureDecoding() {
    if (!pictureDecoding_) {
        pictureDecoding_ =
            std::make_unique<PictureDecoding>(VisualCodeEnrollment(config_.clock, config_.enrollmentLog));
    }
    return *pictureDecoding_;
}

TrustedRelyingParties& AppState::relyingParties() {
    if (!relyingParties_) {
        relyingParties_ =
            std::make_shared<TrustedRelyingParties>(config_.services.serviceDomain, config_.services.authHost);
    }
    return *relyingParties_;
}

std::shared_ptr<ScanLoginService> AppState::newSignInService() {
    if (config_.signInService) return config_.signInService();
    relyingParties();
    return openScanLoginClient(config_.services, config_.secureStore, relyingParties_, config_.clock);
}

std::shared_ptr<CloudBackupService> AppState::newCloudBackup() {
    if (config_.cloudBackup) return config_.cloudBackup();
    return openCloudBackup(config_.secureStore, config_.services);
}

std::shared_ptr<AppUpdateService> AppState::newAppUpdates() {
    if (config_.appUpdates) return config_.appUpdates();
    return openAppUpdates(config_.services);
}

std::shared_ptr<DeviceLinkService> AppState::newDeviceLink() {
    if (config_.deviceLink) return config_.deviceLink();
    relyingParties();
    return openDeviceLink({.secureStore = config_.secureStore,
                           .vault = config_.openVault(),
                           .services = config_.services,
                           .deviceAuth = config_.deviceAuth,
                           .parties = relyingParties_,
                           .clock = config_.clock});
}

void AppState::startRelyingPartyDirectorySync() {
    relyingParties();
    auto sync = [parties = relyingParties_, services = config_.services] {
        RelyingPartyDirectory::syncConfigured(services, *parties);
    };
    runUnawaited([](AppState* context, auto job) -> QCoro::Task<> { co_await onWorker(context, std::move(job)); }(
                                                     this, std::move(sync)));
}

void AppState::setInstance(AppState* state) {
    installedInstance = state;
}

AppState* AppState::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    if (installedInstance == nullptr) qFatal("AppState::setInstance must be called before QML reads AppState");
    QJSEngine::setObjectOwnership(installedInstance, QJSEngine::CppOwnership);
    return installedInstance;
}

}  // namespace zelvio
