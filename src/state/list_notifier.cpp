#include "state/list_notifier.h"

namespace zelvio {

ListNotifier::ListNotifier(VaultNotifier& vault, QObject* parent) : QObject(parent), vault_(vault) {
    connect(&vault, &VaultNotifier::changed, this, &ListNotifier::changed);
}

}  // namespace zelvio
