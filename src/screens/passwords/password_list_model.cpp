#include "screens/passwords/password_list_model.h"

#include <QTimer>

#include <algorithm>
#include <utility>

#include "screens/timed_clipboard.h"
#include "state/worker.h"

namespace zelvio {
namespace {

// The logins ordered by their lower-cased titles, compared code unit by code unit; the stored list is left alone
// and no login (nor its password) is copied.
std::vector<const LoginItem*> sortedByTitle(const std::vector<LoginItem>& logins) {
    std::vector<std::pair<QString, const LoginItem*>> keyed;
    keyed.reserve(logins.size());
    for (const LoginItem& login : logins) keyed.emplace_back(QString::fromStdString(login.title).toLower(), &login);
    // QString's operator< compares UTF-16 code units, with no locale.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<const LoginItem*> sorted;
    sorted.reserve(keyed.size());
    for (const auto& entry : keyed) sorted.push_back(entry.second);
    return sorted;
}

}  // namespace

PasswordListModel::PasswordListModel(QObject* parent) : QAbstractListModel(parent) {}

void PasswordListModel::setAppState(AppState* state) {
    if (appState_ == state) return;
    if (appState_) disconnect(&appState_->logins(), nullptr, this, nullptr);
    appState_ = state;
    if (appState_) connect(&appState_->logins(), &ListNotifier::changed, this, &PasswordListModel::rebuild);
    emit appStateChanged();
    rebuild();
}

void PasswordListModel::rebuild() {
    // While a commit shows loading the page shows the loader; the rows follow what gets published.
    if (appState_ && appState_->logins().status() == ListNotifier::Loading) return;
    std::vector<Row> rows;
    if (appState_ && appState_->logins().items()) {
        for (const LoginItem* login : sortedByTitle(*appState_->logins().items())) {
            const QString title = QString::fromStdString(login->title);
            const std::string& subtitle = login->username.empty() ? login->url : login->username;
            rows.push_back({.loginId = QString::fromStdString(login->id),
                            .title = title.isEmpty() ? QStringLiteral("Untitled login") : title,
                            .subtitle = QString::fromStdString(subtitle),
                            .badgeLabel = title.isEmpty() ? QStringLiteral("login") : title});
        }
    }
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
    emit rowsRebuilt();
}

QString PasswordListModel::countLine() const {
    if (rows_.empty()) return {};
    return QString::number(rows_.size()) + (rows_.size() == 1 ? QStringLiteral(" login") : QStringLiteral(" logins"));
}

const LoginItem* PasswordListModel::find(const QString& loginId) const {
    if (!appState_ || !appState_->logins().items()) return nullptr;
    const std::string id = loginId.toStdString();
    for (const LoginItem& login : *appState_->logins().items()) {
        if (login.id == id) return &login;
    }
    return nullptr;
}

bool PasswordListModel::copy(const std::string& value) const {
    if (value.empty() || !appState_) return false;
    return copyWithTimedClear(QString::fromStdString(value), appState_->settings().value().clipboardClearSeconds);
}

bool PasswordListModel::copyUsername(const QString& loginId) const {
    const LoginItem* login = find(loginId);
    return login != nullptr && copy(login->username);
}

bool PasswordListModel::copyPassword(const QString& loginId) const {
    const LoginItem* login = find(loginId);
    return login != nullptr && copy(login->password);
}

void PasswordListModel::deleteLogin(const QString& loginId) {
    if (!appState_) return;
    // Started from the event loop: the page swaps the list for the loader at once, which takes the dialog that
    // asked off the screen, so nothing of the caller may still be running then.
    QTimer::singleShot(0, appState_.data(), [state = appState_, id = loginId.toStdString()] {
        if (state) runUnawaited(state->logins().remove(id));
    });
}

int PasswordListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant PasswordListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
        case LoginIdRole:
            return row.loginId;
        case TitleRole:
            return row.title;
        case SubtitleRole:
            return row.subtitle;
        case BadgeLabelRole:
            return row.badgeLabel;
        default:
            return {};
    }
}

QHash<int, QByteArray> PasswordListModel::roleNames() const {
    return {{LoginIdRole, "loginId"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}, {BadgeLabelRole, "badgeLabel"}};
}

}  // namespace zelvio
