#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

#include "app/incoming_links.h"
#include "scan_login/scan_login_payload.h"
#include "screens/scanner/scan_result.h"
#include "state/app_state.h"

namespace zelvio {

// The root's handling of links: an enrollment import is stored at once (also while the app is locked: it only
// adds an account); a sign-in request waits until the app is unlocked and no other approval is opening, then asks
// the root to open its approval page. Outcomes go to the root's bottom message. Made by the root, it ends with it.
class DeepLinkRouter : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    Q_PROPERTY(zelvio::IncomingLinks* links READ links WRITE setLinks)
    // Whatever tells whether the app is locked, read through its property "locked"; never locked without one.
    Q_PROPERTY(QObject* lock READ lock WRITE setLock)
    // A sign-in request is waiting to be shown.
    Q_PROPERTY(bool signInPending READ signInPending NOTIFY signInChanged)
    // A request was taken and its approval page has not closed yet.
    Q_PROPERTY(bool openingSignIn READ openingSignIn NOTIFY signInChanged)

public:
    // Longer text is refused before it is parsed; every real link is a few hundred characters at most.
    static constexpr qsizetype kMaxLinkLength = 4096;

    explicit DeepLinkRouter(QObject* parent = nullptr);

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }
    IncomingLinks* links() const { return links_; }
    void setLinks(IncomingLinks* links) { links_ = links; }
    QObject* lock() const { return lock_; }
    void setLock(QObject* lock) { lock_ = lock; }
    bool signInPending() const { return pendingSignIn_.has_value(); }
    bool openingSignIn() const { return openingSignIn_; }

    // Handles the start link, then every link as it arrives.
    Q_INVOKABLE void startDeepLinks();
    // The same text twice in a row acts once.
    Q_INVOKABLE void handleDeepLink(const QString& link);
    // The approval page asked for by signInRequested has left the navigator, approved or not.
    Q_INVOKABLE void signInClosed(bool approved);

public slots:
    // Asks for the pending sign-in request's approval page, after the current frame, unless the app is locked or
    // another one is opening.
    void maybeOpenPendingSignIn();

signals:
    // Open the approval page for `request` and call signInClosed when it goes.
    void signInRequested(const zelvio::ScanResult& request);
    // Show `text` at the bottom of the window.
    void messageRequested(const QString& text);
    void signInChanged();

private:
    QCoro::Task<> start();
    QCoro::Task<> handle(QString link);
    QCoro::Task<> import(QString link);
    void takeArrived();
    void showSnack(const QString& message);
    bool locked() const;
    void setOpeningSignIn(bool opening);

    QPointer<AppState> appState_;
    QPointer<IncomingLinks> links_;
    QPointer<QObject> lock_;
    std::optional<QString> lastLink_;
    std::optional<ScanLoginPayload> pendingSignIn_;
    bool openingSignIn_ = false;
};

}  // namespace zelvio
