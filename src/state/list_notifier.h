#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <exception>

#include "state/vault_notifier.h"

namespace zelvio {

// The observable side of one list of the vault document: its state (the document's), its size and the error's
// description. The items stay in C++ (see DocumentList); QML never sees them.
class ListNotifier : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Read the lists from AppState")
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(int count READ count NOTIFY changed)
    Q_PROPERTY(QString errorDescription READ errorDescription NOTIFY changed)

public:
    enum Status { Loading = VaultNotifier::Loading, Loaded = VaultNotifier::Loaded, Failed = VaultNotifier::Failed };
    Q_ENUM(Status)

    Status status() const { return static_cast<Status>(vault_.status()); }
    // Items of the list published last (kept while a commit shows loading); 0 when there is none.
    int count() const { return vault_.document() ? size(*vault_.document()) : 0; }
    // The full description of the error of a failed vault, empty otherwise.
    QString errorDescription() const { return vault_.errorDescription(); }
    std::exception_ptr error() const { return vault_.error(); }

signals:
    void changed();

protected:
    ListNotifier(VaultNotifier& vault, QObject* parent);
    virtual int size(const VaultContents& document) const = 0;

    VaultNotifier& vault_;
};

}  // namespace zelvio
