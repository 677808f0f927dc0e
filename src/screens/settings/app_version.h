#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace zelvio {

// The installed version for the settings page's about line: read once per process, off the UI thread, the first
// time a page asks, and kept for the rest of the run. "…" until it has been read, and for good if it cannot be.
class AppVersion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // "v" and the version, or "…".
    Q_PROPERTY(QString line READ line NOTIFY lineChanged)

public:
    static AppVersion* create(QQmlEngine* engine, QJSEngine* scriptEngine);
    // The process's one instance.
    static AppVersion& instance();

    QString line() const;
    // Starts the one read of the process; later calls do nothing.
    Q_INVOKABLE void fetch();
    // How many reads this process started: never more than one.
    int reads() const { return reads_; }

signals:
    void lineChanged();

private:
    AppVersion() = default;

    QString version_;
    int reads_ = 0;
};

}  // namespace zelvio
