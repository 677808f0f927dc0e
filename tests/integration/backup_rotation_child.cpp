// Runs a token rotation or a load against the fake backup service with the session's keyring, and stops dead
// (_exit, nothing unwound or flushed) at a chosen change of the store, as a phone killed there would.
//   backup_rotation_child PORT CA-FILE rotate|load after|before N
// "after N" stops once the N-th write or removal is done, "before N" when the N-th is asked for.
// Exit status: 42 stopped as asked, 0 finished without reaching the stop, 1 failed.
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "base/errors.h"
#include "platform/libsecret_store.h"
#include "security/cloud_backup.h"
#include "support/fake_backup_config.h"

namespace {

constexpr int kStopped = 42;

class StoppingStore final : public zelvio::SecureStore {
public:
    StoppingStore(bool after, int count) : after_(after), count_(count) {}

    std::optional<std::string> read(const std::string& key) override { return inner_.read(key); }
    std::map<std::string, std::string> readAll() override { return inner_.readAll(); }
    void write(const std::string& key, const std::string& value) override {
        change([&] { inner_.write(key, value); });
    }
    void remove(const std::string& key) override {
        change([&] { inner_.remove(key); });
    }

private:
    template <class Change>
    void change(const Change& apply) {
        ++changes_;
        if (!after_ && changes_ == count_) _exit(kStopped);
        apply();
        if (after_ && changes_ == count_) _exit(kStopped);
    }

    zelvio::LibsecretStore inner_;
    bool after_;
    int count_;
    int changes_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "usage: backup_rotation_child PORT CA-FILE rotate|load after|before N\n";
        return 2;
    }
    const std::string action = argv[3];
    StoppingStore store(std::string(argv[4]) == "after", std::atoi(argv[5]));
    try {
        zelvio::CloudBackup backup(store, zelvio::testing::fakeBackupConfig(std::atoi(argv[1]), argv[2]));
        const zelvio::CloudBackupState state = backup.load();
        if (action == "rotate") {
            if (!state.credentials || !state.envelope) throw zelvio::StateError("nothing to rotate");
            backup.rotate(*state.credentials, *state.envelope);
        }
    } catch (const zelvio::ZelvioError& error) {
        std::cerr << error.description() << "\n";
        return 1;
    }
    return 0;
}
