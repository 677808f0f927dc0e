#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QString>

#include <vector>

#include "state/app_state.h"

namespace zelvio {

// The accounts of the home list: those that match the query, regular accounts first and admin accounts after
// them, each group sorted. The view draws the group headings from the group role. Rows carry no secrets: a row
// names its account by id.
class VaultListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY rowsRebuilt)
    Q_PROPERTY(QString firstGroup READ firstGroup NOTIFY rowsRebuilt)

public:
    enum Role { AccountIdRole = Qt::UserRole + 1, GroupRole };
    // The group keys, in list order.
    static inline const QString kRegular = QStringLiteral("regular");
    static inline const QString kAdminAccess = QStringLiteral("adminAccess");

    explicit VaultListModel(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    // The query has text other than white space.
    bool searching() const;
    // All accounts of the vault, matching or not.
    int accountCount() const { return accountCount_; }
    // The group of the first row, empty without rows: its heading keeps the smaller gap above it.
    QString firstGroup() const { return rows_.empty() ? QString() : rows_.front().group; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void appStateChanged();
    void queryChanged();
    void rowsRebuilt();

private:
    struct Row {
        QString accountId;
        QString group;
        bool operator==(const Row&) const = default;
    };

    void rebuild();

    QPointer<AppState> appState_;
    QString query_;
    std::vector<Row> rows_;
    int accountCount_ = 0;
};

}  // namespace zelvio
