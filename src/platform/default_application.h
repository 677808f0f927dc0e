#pragma once
// Opening a file with the desktop's default application for its type (for a Debian package, the package
// installer the desktop offers), as the desktop's own file manager would.

#include <filesystem>

namespace zelvio {

enum class DefaultApplicationOutcome {
    opened,
    noApplication,  // nothing is registered for the file's type
};

// Starts the application and returns without waiting for it. Raises PlatformError with the desktop's message when
// the application is known but could not be started.
DefaultApplicationOutcome openWithDefaultApplication(const std::filesystem::path& file);

}  // namespace zelvio
