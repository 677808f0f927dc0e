#include "platform/default_application.h"

#include <memory>
#include <string>

#include "base/errors.h"
#include "platform/glib_handles.h"

namespace zelvio {

DefaultApplicationOutcome openWithDefaultApplication(const std::filesystem::path& file) {
    const std::unique_ptr<GFile, ObjectUnref> handle(g_file_new_for_path(file.c_str()));
    const std::unique_ptr<char, GFree> uri(g_file_get_uri(handle.get()));
    GError* rawError = nullptr;
    if (g_app_info_launch_default_for_uri(uri.get(), nullptr, &rawError)) return DefaultApplicationOutcome::opened;
    const ErrorPtr error(rawError);
    // GIO's answer when no application handles the type.
    if (error && g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED)) {
        return DefaultApplicationOutcome::noApplication;
    }
    throw PlatformError(error ? error->message : "The file could not be opened");
}

}  // namespace zelvio
