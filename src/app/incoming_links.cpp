#include "app/incoming_links.h"

#include <QJSEngine>
#include <QtDebug>

#include <algorithm>
#include <utility>

namespace zelvio {
namespace {

IncomingLinks* installedInstance = nullptr;

}  // namespace

std::optional<QString> IncomingLinks::startLinkFrom(const QStringList& arguments) {
    if (arguments.size() < 2) return std::nullopt;
    return arguments.at(1);
}

void IncomingLinks::deliver(const QStringList& links) {
    const qsizetype room = std::max<qsizetype>(0, kMaxWaiting - arrived_.size());
    arrived_.append(links.mid(0, room));
    // The links themselves may carry an account's secret: only their number is written.
    if (links.size() > room)
        qWarning("Too many links at once: %lld dropped", static_cast<long long>(links.size() - room));
    emit arrived();
}

QStringList IncomingLinks::takeArrived() {
    return std::exchange(arrived_, {});
}

void IncomingLinks::setInstance(IncomingLinks* links) {
    installedInstance = links;
}

IncomingLinks* IncomingLinks::create(QQmlEngine* /*engine*/, QJSEngine* /*scriptEngine*/) {
    if (installedInstance == nullptr) return new IncomingLinks(std::nullopt);
    QJSEngine::setObjectOwnership(installedInstance, QJSEngine::CppOwnership);
    return installedInstance;
}

}  // namespace zelvio
