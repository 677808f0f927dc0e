#include "state/list_notifier.h"

#include "state/error_description.h"

namespace zelvio {

ListNotifier::ListNotifier(VaultNotifier& vault, VaultNotifier::List entry, QObject* parent)
    : QObject(parent), vault_(vault), entry_(entry) {
    connect(&vault, &VaultNotifier::changed, this, [this](VaultNotifier::Lists lists) {
        if (lists.testFlag(entry_)) emit changed();
    });
}

bool ListNotifier::retryable() const {
    return isCuredByRetry(error());
}

}  // namespace zelvio
