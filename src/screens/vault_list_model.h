#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QString>

#include <vector>

#include "state/app_state.h"

namespace zelvio {

// The rows of the home list: the accounts that match the query, grouped under "Logins" and "Admin access", then
// the summary; or the no-match row when a search finds nothing. Rows carry no secrets: a card row names its
// account by id.
class VaultListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool searching READ searching NOTIFY queryChanged)
    Q_PROPERTY(int accountCount READ accountCount NOTIFY rowsRebuilt)

public:
    enum Kind { SectionHeader, Card, Summary, NoMatch };
    Q_ENUM(Kind)
    enum Role { KindRole = Qt::UserRole + 1, SectionRole, FirstRole, AccountIdRole, CountRole };
    // Which group a section header opens.
    enum Section { Regular, AdminAccess };
    Q_ENUM(Section)

    explicit VaultListModel(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);
    QString query() const { return query_; }
    void setQuery(const QString& query);
    // The query has text other than white space.
    bool searching() const;
    // All accounts of the vault, matching or not.
    int accountCount() const { return accountCount_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void appStateChanged();
    void queryChanged();
    void rowsRebuilt();

private:
    struct Row {
        Kind kind;
        Section section = Regular;
        QString accountId{};
    };

    void rebuild();

    QPointer<AppState> appState_;
    QString query_;
    std::vector<Row> rows_;
    int accountCount_ = 0;
};

}  // namespace zelvio
