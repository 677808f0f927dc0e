#pragma once
// A home folder of the test's own, so the file dialogs' folders are never the real ones.

#include <filesystem>
#include <fstream>
#include <string>

#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace zelvio::testing {

// HOME and XDG_CONFIG_HOME in a fresh folder while it lives, its user-dirs.dirs holding `userDirs` ("$HOME/..."
// lines as xdg-user-dirs writes them); none when empty.
class UserHome {
public:
    explicit UserHome(const std::string& userDirs = {}) {
        std::filesystem::create_directories(config());
        if (!userDirs.empty()) std::ofstream(config() / "user-dirs.dirs") << userDirs;
        environment_.set("HOME", home().string());
        environment_.set("XDG_CONFIG_HOME", config().string());
    }

    std::filesystem::path home() const { return directory_.path() / "home"; }
    std::filesystem::path config() const { return home() / ".config"; }

private:
    TempDir directory_;
    ScopedEnvironment environment_;
};

}  // namespace zelvio::testing
