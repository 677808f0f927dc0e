#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <exception>

#include "state/vault_notifier.h"

namespace zelvio {

// The observable side of one list of the vault document: its own state, its size and the error's description.
// It tells its views of changes to this list only. The items stay in C++ (see DocumentList); QML never sees them.
class ListNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read the lists from AppState")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY changed)
    // Trying again can cure the failure: the secure store was locked or could not be reached.
    Q_PROPERTY(bool retryable READ retryable NOTIFY changed)

public:
    enum Status { Loading = VaultNotifier::Loading, Loaded = VaultNotifier::Loaded, Failed = VaultNotifier::Failed };
    Q_ENUM(Status)

    Status status() const { return static_cast<Status>(vault_.status(entry_)); }
    // Items of the list published last (kept while a commit shows loading); 0 when there is none.
    int count() const { return vault_.document() ? size(*vault_.document()) : 0; }
    // The full description of the error of a failed list, empty otherwise.
    QString errorDescription() const { return status() == Failed ? vault_.errorDescription() : QString(); }
    std::exception_ptr error() const { return status() == Failed ? vault_.error() : nullptr; }
    bool retryable() const;

signals:
    void changed();

protected:
    ListNotifier(VaultNotifier& vault, VaultNotifier::List entry, QObject* parent);
    virtual int size(const VaultContents& document) const = 0;

    VaultNotifier& vault_;
    const VaultNotifier::List entry_;
};

}  // namespace zelvio
