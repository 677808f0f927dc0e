#include "screens/home/vault_list_model.h"

#include "core/vault_account_groups.h"

namespace zelvio {

VaultListModel::VaultListModel(QObject* parent) : QAbstractListModel(parent) {}

void VaultListModel::setAppState(AppState* state) {
    if (appState_ == state) return;
    if (appState_) disconnect(&appState_->accounts(), nullptr, this, nullptr);
    appState_ = state;
    if (appState_) connect(&appState_->accounts(), &ListNotifier::changed, this, &VaultListModel::rebuild);
    emit appStateChanged();
    rebuild();
}

void VaultListModel::setQuery(const QString& query) {
    if (query_ == query) return;
    query_ = query;
    emit queryChanged();
    rebuild();
}

bool VaultListModel::searching() const {
    return isVaultSearchActive(query_.toStdString());
}

void VaultListModel::rebuild() {
    // While a commit shows loading the list keeps its rows; it is rebuilt from what gets published.
    if (appState_ && appState_->accounts().status() == ListNotifier::Loading) return;
    static const std::vector<AuthAccount> none;
    const std::vector<AuthAccount>& accounts =
        appState_ && appState_->accounts().items() ? *appState_->accounts().items() : none;
    const std::vector<AuthAccount> shown = filterVaultAccounts(accounts, query_.toStdString());
    const VaultAccountGroups groups = groupVaultAccounts(shown);

    std::vector<Row> rows;
    for (const auto& [group, accountsOfGroup] :
         {std::pair{kRegular, &groups.regular}, {kAdminAccess, &groups.adminAccess}}) {
        for (const AuthAccount& account : *accountsOfGroup) rows.push_back({QString::fromStdString(account.id), group});
    }

    // Unchanged rows stay as they are, so the view keeps its place and its cards.
    const int accountCount = static_cast<int>(accounts.size());
    if (rows == rows_ && accountCount == accountCount_) return;
    beginResetModel();
    rows_ = std::move(rows);
    accountCount_ = accountCount;
    endResetModel();
    emit rowsRebuilt();
}

int VaultListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant VaultListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case AccountIdRole:
            return row.accountId;
        case GroupRole:
            return row.group;
        default:
            return {};
    }
}

QHash<int, QByteArray> VaultListModel::roleNames() const {
    return {{AccountIdRole, "accountId"}, {GroupRole, "group"}};
}

}  // namespace zelvio
