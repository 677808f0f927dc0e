#pragma once

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QPointer>
#include <QString>

#include <vector>

#include "core/login_item.h"
#include "state/app_state.h"

namespace zelvio {

// The saved logins of the passwords page, sorted by title with case ignored. Rows carry what the list shows and
// the login's id; the username and password stay here and reach the clipboard only through the copy calls.
class PasswordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    // "1 login", "2 logins"; empty without logins.
    Q_PROPERTY(QString countLine READ countLine NOTIFY rowsRebuilt)

public:
    enum Role { LoginIdRole = Qt::UserRole + 1, TitleRole, SubtitleRole, BadgeLabelRole };

    explicit PasswordListModel(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);
    QString countLine() const;

    // Put the login's username or password on the clipboard with the clearing delay of the settings. False, with
    // the clipboard untouched, when the value is empty, the login is gone or the clipboard refused it.
    Q_INVOKABLE bool copyUsername(const QString& loginId) const;
    Q_INVOKABLE bool copyPassword(const QString& loginId) const;
    // Removes the login from the vault; a failure puts the previous list back and is not reported.
    Q_INVOKABLE void deleteLogin(const QString& loginId);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void appStateChanged();
    void rowsRebuilt();

private:
    struct Row {
        QString loginId;
        QString title;
        QString subtitle;
        QString badgeLabel;
    };

    void rebuild();
    const LoginItem* find(const QString& loginId) const;
    bool copy(const std::string& value) const;

    QPointer<AppState> appState_;
    std::vector<Row> rows_;
};

}  // namespace zelvio
