#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class QQmlEngine;
class QJSEngine;

namespace zelvio {

// Where links come from: the one the app was started with, and those handed over while it runs (by the desktop
// or a second start), kept until the root's router takes them, so a link that comes before the window exists is
// not lost. QML reaches the process's one instance as the singleton IncomingLinks of Zelvio.App.
class IncomingLinks : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    // Links waiting beyond this many are dropped: nothing outside can make the app queue without end.
    static constexpr qsizetype kMaxWaiting = 16;

    // Not default-constructible, so that QML takes the instance from create().
    explicit IncomingLinks(std::optional<QString> startLink, QObject* parent = nullptr)
        : QObject(parent), startLink_(std::move(startLink)) {}

    // The process's arguments without the program: the first one is the link; the app has no options, so
    // anything after it is ignored.
    static std::optional<QString> startLinkFrom(const QStringList& arguments);

    const std::optional<QString>& startLink() const { return startLink_; }
    // Queues `links` (as many as there is room for) and tells the router.
    void deliver(const QStringList& links);
    // The links that arrived since the last call, oldest first.
    QStringList takeArrived();

    // The instance every QML engine hands out; without one, each engine gets an empty source.
    static void setInstance(IncomingLinks* links);
    static IncomingLinks* create(QQmlEngine* engine, QJSEngine* scriptEngine);

signals:
    void arrived();

private:
    std::optional<QString> startLink_;
    QStringList arrived_;
};

}  // namespace zelvio
