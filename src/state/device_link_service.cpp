#include "state/device_link_service.h"

#include <mutex>
#include <optional>
#include <utility>

#include "scan_login/scan_login_key_store.h"
#include "security/secure_backup_credential_store.h"

namespace zelvio {
namespace {

class RelayDeviceLink final : public DeviceLinkService {
public:
    explicit RelayDeviceLink(DeviceLinkPlaces places)
        : places_(std::move(places)),
          relay_(places_.services),
          keys_(*places_.secureStore),
          backup_(*places_.secureStore),
          show_(relay_,
                {places_.deviceAuth.get(), [this] { return places_.vault.loadContents(); },
                 [this] { return backup_.read(); }, &keys_, places_.parties.get()},
                places_.clock),
          import_(relay_, {[this] { return places_.vault.loadContents(); },
                           [this](const VaultEdit& edit) { places_.vault.commit(edit); }, &keys_, &backup_}) {}

    DeviceLinkCircle nextCircle() override {
        const std::scoped_lock turn(mutex_);
        return show_.next();
    }
    void closeCircle() override {
        const std::scoped_lock turn(mutex_);
        show_.close();
    }
    DeviceLinkImportOutcome importCircle(const DeviceLinkPayload& payload, const SecretString& pin,
                                         const DeviceLinkImport::Confirmation& confirm) override {
        const std::scoped_lock turn(mutex_);
        return import_.run(
            payload, [&pin] { return std::optional<SecretString>(pin); }, confirm);
    }

private:
    DeviceLinkPlaces places_;
    DeviceLinkApi relay_;
    OsScanLoginKeyStore keys_;
    SecureBackupCredentialStore backup_;
    DeviceLinkShow show_;
    DeviceLinkImport import_;
    std::mutex mutex_;
};

}  // namespace

std::shared_ptr<DeviceLinkService> openDeviceLink(DeviceLinkPlaces places) {
    return std::make_shared<RelayDeviceLink>(std::move(places));
}

}  // namespace zelvio
