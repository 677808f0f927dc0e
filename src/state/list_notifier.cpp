#include "state/list_notifier.h"

#include "base/errors.h"

namespace zelvio {
namespace {

QString describe(const std::exception_ptr& error) {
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

}  // namespace

void ListNotifier::setState(Status status, int count, std::exception_ptr error) {
    status_ = status;
    count_ = count;
    errorDescription_ = describe(error);
    error_ = std::move(error);
    emit changed();
}

}  // namespace zelvio
