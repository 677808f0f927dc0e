#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace zelvio {

inline constexpr std::chrono::milliseconds kRevealDuration{5000};

// The `codeReveal` entry: the id of the one account whose hidden code is shown, hidden again after a while.
class CodeRevealNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read AppState.codeReveal")
    // Whether a code is revealed at all: an account id may be empty, so revealedId alone cannot tell.
    Q_PROPERTY(bool revealed READ revealed NOTIFY changed)
    // The revealed account's id; empty when nothing is revealed.
    Q_PROPERTY(QString revealedId READ revealedId NOTIFY changed)

public:
    explicit CodeRevealNotifier(std::chrono::milliseconds duration = kRevealDuration, QObject* parent = nullptr);

    bool revealed() const { return revealed_.has_value(); }
    QString revealedId() const { return revealed_.value_or(QString()); }
    bool isRevealed(const QString& id) const { return revealed_ == id; }

    // Shows `id` (replacing any other) until `duration` passes, unless another reveal or a hide comes first.
    Q_INVOKABLE void reveal(const QString& id);
    Q_INVOKABLE void hide();
    Q_INVOKABLE void toggle(const QString& id);

signals:
    void changed();

private:
    void publish(const std::optional<QString>& id);

    std::optional<QString> revealed_;
    QString timedId_;
    QTimer timer_;
};

}  // namespace zelvio
