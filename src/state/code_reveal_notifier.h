#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

namespace zelvio {

inline constexpr std::chrono::milliseconds kRevealDuration{5000};

// The `codeReveal` entry: the id of the one account whose hidden code is shown, hidden again after a while.
class CodeRevealNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.codeReveal")
    // Empty when no code is revealed.
    Q_PROPERTY(QString revealedId READ revealedId NOTIFY changed)

public:
    explicit CodeRevealNotifier(std::chrono::milliseconds duration = kRevealDuration, QObject* parent = nullptr);

    QString revealedId() const { return revealedId_; }

    // Shows `id` (replacing any other) until `duration` passes, unless another reveal or a hide comes first.
    Q_INVOKABLE void reveal(const QString& id);
    Q_INVOKABLE void hide();
    Q_INVOKABLE void toggle(const QString& id);

signals:
    void changed();

private:
    void publish(const QString& id);

    QString revealedId_;
    QString timedId_;
    QTimer timer_;
};

}  // namespace zelvio
