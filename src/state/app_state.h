#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

#include "platform/android_autofill.h"
#include "platform/device_auth.h"
#include "platform/polkit_device_auth.h"
#include "platform/service_config.h"
#include "scan_login/scan_login_client.h"
#include "scan_login/trusted_relying_party.h"
#include "security/encrypted_vault.h"
#include "state/accounts_notifier.h"
#include "state/app_update_service.h"
#include "state/boundary_ticker.h"
#include "state/clock.h"
#include "state/cloud_backup_service.h"
#include "state/code_reveal_notifier.h"
#include "state/device_link_service.h"
#include "state/list_notifier.h"
#include "state/logins_notifier.h"
#include "state/picture_decoding.h"
#include "state/settings_notifier.h"
#include "state/vault_notifier.h"

class QQmlEngine;
class QJSEngine;

namespace zelvio {

class SecureStore;

// What the shared state runs on. The app passes the platform's; tests and screenshots pass a temporary vault, an
// in-memory store and a fixed clock.
struct AppStateConfig {
    std::shared_ptr<SecureStore> secureStore;
    // Opens the vault; called once, on first use.
    std::function<EncryptedVault()> openVault;
    Clock clock = systemClock();
    std::chrono::milliseconds revealDuration = kRevealDuration;
    // Where the picture decodes write their diagnostics.
    EnrollmentLog enrollmentLog = systemEnrollmentLog();
    // The maker's services and the websites' sign-in channels.
    ServiceConfig services = ServiceConfig::fromBuild();
    // Asks the user to prove it is them; on the desktop, through polkit's authentication agent.
    std::shared_ptr<DeviceAuth> deviceAuth = std::make_shared<PolkitDeviceAuth>();
    std::shared_ptr<AndroidAutofill> autofill = std::make_shared<NoSystemAutofill>();
    // Opens a sign-in channel client for one approval page; when empty, the real one over HTTPS with the sign-in
    // keys in the secure store.
    std::function<std::shared_ptr<ScanLoginService>()> signInService{};
    // Opens the cloud backup for one backup page; when empty, the real one over HTTPS on the secure store.
    std::function<std::shared_ptr<CloudBackupService>()> cloudBackup{};
    // Opens the update service for one updates page; when empty, the real one over HTTPS.
    std::function<std::shared_ptr<AppUpdateService>()> appUpdates{};
    // Opens the device link for one link-device page; when empty, the real one over HTTPS on the vault file and
    // the secure store.
    std::function<std::shared_ptr<DeviceLinkService>()> deviceLink{};
    // How often the link-device page counts a second of a circle's life down; tests and screenshots hurry it.
    std::chrono::milliseconds deviceLinkTick{1000};

    // The app's own vault and settings in the system's Secret Service, on the wall clock.
    static AppStateConfig platform();
};

// The shared application state: one instance for the whole run, its entries made on first use. QML reaches it
// as the singleton AppState of Zelvio.State; the lists show QML their state only, never their items.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(zelvio::VaultNotifier* vault READ vaultEntry CONSTANT)
    Q_PROPERTY(zelvio::ListNotifier* accounts READ accountsEntry CONSTANT)
    Q_PROPERTY(zelvio::ListNotifier* logins READ loginsEntry CONSTANT)
    Q_PROPERTY(zelvio::SettingsNotifier* settings READ settingsEntry CONSTANT)
    Q_PROPERTY(zelvio::CodeRevealNotifier* codeReveal READ codeRevealEntry CONSTANT)

public:
    explicit AppState(AppStateConfig config, QObject* parent = nullptr);
    ~AppState() override;

    // The vault document; the first use starts loading it.
    VaultNotifier& vault();
    AccountsNotifier& accounts();
    LoginsNotifier& logins();
    SettingsNotifier& settings();
    CodeRevealNotifier& codeReveal();
    BoundaryTicker& boundaryTicker();
    const Clock& clock() const { return config_.clock; }
    // Circles read from pictures, with this state's clock.
    const PictureDecoding& pictureDecoding();
    // The process's table of websites that may ask for sign-ins; it only ever grows.
    TrustedRelyingParties& relyingParties();
    // A client for one approval page, kept alive by the page's requests.
    std::shared_ptr<ScanLoginService> newSignInService();
    // The cloud backup for one backup page, kept alive by the page's calls.
    std::shared_ptr<CloudBackupService> newCloudBackup();
    // The update service for one updates page, kept alive by the page's calls.
    std::shared_ptr<AppUpdateService> newAppUpdates();
    const ServiceConfig& services() const { return config_.services; }
    // The device link for one link-device page, kept alive by the page's calls.
    std::shared_ptr<DeviceLinkService> newDeviceLink();
    std::chrono::milliseconds deviceLinkTick() const { return config_.deviceLinkTick; }
    const std::shared_ptr<DeviceAuth>& deviceAuth() const { return config_.deviceAuth; }
    AndroidAutofill& autofill() const { return *config_.autofill; }

    // Fetches the signed directory of further websites in the background; failures leave the built-in table.
    void startRelyingPartyDirectorySync();

    // The instance every QML engine hands out; set it before the first page loads.
    static void setInstance(AppState* state);
    static AppState* create(QQmlEngine* engine, QJSEngine* scriptEngine);

private:
    VaultNotifier* vaultEntry() { return &vault(); }
    ListNotifier* accountsEntry() { return &accounts(); }
    ListNotifier* loginsEntry() { return &logins(); }
    SettingsNotifier* settingsEntry() { return &settings(); }
    CodeRevealNotifier* codeRevealEntry() { return &codeReveal(); }

    AppStateConfig config_;
    std::unique_ptr<VaultNotifier> vault_;
    std::unique_ptr<AccountsNotifier> accounts_;
    std::unique_ptr<LoginsNotifier> logins_;
    std::unique_ptr<CodeRevealNotifier> codeReveal_;
    std::unique_ptr<SettingsNotifier> settings_;
    std::unique_ptr<BoundaryTicker> ticker_;
    std::unique_ptr<PictureDecoding> pictureDecoding_;
    // Shared with the sign-in clients and the directory refresh, which may outlive a page.
    std::shared_ptr<TrustedRelyingParties> relyingParties_;
};

}  // namespace zelvio
