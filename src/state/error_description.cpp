#include "state/error_description.h"

#include "base/errors.h"
#include "core/humanize_error.h"

namespace zelvio {

QString describeError(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const ZelvioError& zelvioError) {
        return QString::fromStdString(zelvioError.description());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString humanizeError(const std::exception_ptr& error) {
    if (!error) return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromStdString(humanizeZelvioError(failure));
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool isCuredByRetry(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const SecureStoreLockedError&) {
        return true;
    } catch (const PlatformError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace zelvio
