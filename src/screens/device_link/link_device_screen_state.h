#pragma once

#include <QtQml/qqmlregistration.h>
#include <qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "device_link/device_link_show.h"
#include "screens/device_link/circle_code.h"
#include "screens/scanner/scan_result.h"
#include "state/app_state.h"
#include "state/device_link_service.h"

namespace zelvio {

class ReplaceAnswer;

// The link-device page's C++ side. Show: a circle and its PIN, renewed when its countdown runs out (a failed
// renewal is tried again on every tick), the envelope deleted when the page closes. Import: a scanned or picked
// circle -> pinNeeded -> enterPin(pin) -> replaceConfirmationNeeded when the vault holds anything ->
// answerReplace(yes) -> the success message. The flows run on a worker; `busy` is set while one runs.
class LinkDeviceScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState REQUIRED)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    // Status or error text under the cards; empty for none.
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool hasCircle READ hasCircle NOTIFY changed)
    Q_PROPERTY(zelvio::CircleCode circle READ circle NOTIFY changed)
    // The digits that open the shown circle's envelope.
    Q_PROPERTY(QString pin READ pin NOTIFY changed)
    // Below 1 while the next circle is being made.
    Q_PROPERTY(int secondsLeft READ secondsLeft NOTIFY changed)
    Q_PROPERTY(QStringList pictureNameFilters READ pictureNameFilters CONSTANT)

public:
    explicit LinkDeviceScreenState(QObject* parent = nullptr);
    ~LinkDeviceScreenState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state) { appState_ = state; }

    bool busy() const { return running_ > 0; }
    QString message() const { return message_; }
    bool hasCircle() const { return circle_.has_value(); }
    CircleCode circle() const { return circleCode_; }
    QString pin() const;
    int secondsLeft() const { return secondsLeft_; }
    static QStringList pictureNameFilters();

    // A new circle and PIN in place of the one shown; nothing while busy.
    Q_INVOKABLE void startShow();
    // The camera's circle, or the one in the picture `file` (which stays as it is), to import.
    Q_INVOKABLE void importScanned(const zelvio::ScanResult& result);
    Q_INVOKABLE void importPicture(const QUrl& file);
    // The answer to pinNeeded; the text is wiped here.
    Q_INVOKABLE void enterPin(QString pin);
    Q_INVOKABLE void cancelPin();
    // The answer to replaceConfirmationNeeded.
    Q_INVOKABLE void answerReplace(bool replace);

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void pinNeeded();
    void replaceConfirmationNeeded();

private:
    using Step = std::function<QCoro::Task<>()>;

    // Counts the step as running, shows its failure in `message`; nothing once the page is gone.
    QCoro::Task<> run(Step step);
    QCoro::Task<> showStep();
    QCoro::Task<> pictureStep(std::filesystem::path path);
    QCoro::Task<> importStep(DeviceLinkPayload payload, SecretString pin);
    void offer(const VisualEnrollResult& result);
    void tick();

    QPointer<AppState> appState_;
    std::shared_ptr<DeviceLinkService> link_;
    std::optional<DeviceLinkCircle> circle_;
    CircleCode circleCode_;
    int secondsLeft_ = 0;
    QTimer renewTimer_;
    int running_ = 0;
    bool showing_ = false;
    QString message_;
    // The scanned circle while its PIN is asked for.
    std::optional<DeviceLinkPayload> scanned_;
    // The running import's question, while it waits for the answer.
    std::shared_ptr<ReplaceAnswer> replaceAnswer_;
};

}  // namespace zelvio
