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
#include <QVideoSink>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>

#include "enrollment/visual_code_enrollment.h"
#include "screens/scanner/camera_hub.h"
#include "screens/scanner/scan_result.h"
#include "state/app_state.h"

namespace zelvio {

// The camera scanner page: opens the camera through the shared hub, takes a still picture once a second, decodes
// it in a worker and accepts the first packet of the kind the mode wants. Between tries it shows hints when nothing
// usable has been read for a while. The camera is released whenever the app leaves the foreground.
class CircularCodeCameraScreenState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(zelvio::AppState* appState READ appState WRITE setAppState NOTIFY appStateChanged REQUIRED)
    Q_PROPERTY(zelvio::CameraHub* cameraHub READ cameraHub WRITE setCameraHub NOTIFY cameraHubChanged)
    Q_PROPERTY(CircularCodeScanMode mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(QString title READ title NOTIFY modeChanged)
    Q_PROPERTY(QString instruction READ instruction NOTIFY modeChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY hintChanged)
    Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
    Q_PROPERTY(QString cameraError READ cameraError NOTIFY cameraChanged)
    Q_PROPERTY(bool previewReady READ previewReady NOTIFY cameraChanged)
    Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
    // The picture route, offered when the camera cannot be used.
    Q_PROPERTY(bool readingPicture READ readingPicture NOTIFY pictureChanged)
    Q_PROPERTY(QString pictureProblem READ pictureProblem NOTIFY pictureChanged)
    // The picture chooser's filter: every format this Qt reads.
    Q_PROPERTY(QStringList pictureNameFilters READ pictureNameFilters CONSTANT)

public:
    enum CircularCodeScanMode { Enrollment, SignIn, DeviceLink };
    Q_ENUM(CircularCodeScanMode)

    static constexpr std::chrono::milliseconds kScanInterval{1000};
    // Tries without any circle before the first "No lock yet" hint.
    static constexpr int kMissesBeforeHint = 6;

    explicit CircularCodeCameraScreenState(QObject* parent = nullptr);
    // Tests shorten the tick.
    explicit CircularCodeCameraScreenState(std::chrono::milliseconds scanInterval, QObject* parent = nullptr);
    ~CircularCodeCameraScreenState() override;

    AppState* appState() const { return appState_; }
    void setAppState(AppState* state);
    // The hub given, else CameraHub::instance() once the screen starts.
    CameraHub* cameraHub() const { return hub_; }
    void setCameraHub(CameraHub* hub);
    CircularCodeScanMode mode() const { return mode_; }
    void setMode(CircularCodeScanMode mode);

    QString title() const;
    QString instruction() const;
    // Empty for no hint.
    QString hint() const { return hint_; }
    bool scanning() const { return scanning_; }
    // The description of what keeps the camera from showing; empty when nothing does.
    QString cameraError() const { return cameraError_; }
    // A camera is open and initialised.
    bool previewReady() const { return ready_; }
    QVideoSink* videoSink() const { return videoSink_; }
    void setVideoSink(QVideoSink* sink);

    bool readingPicture() const { return readingPicture_; }
    // Why the chosen picture gave nothing to accept, as a format error's description; empty otherwise.
    QString pictureProblem() const { return pictureProblem_; }
    static QStringList pictureNameFilters();

    // Reads the chosen picture (the file stays as it is) and accepts its circle as a capture's, when it is of the
    // mode's kind.
    Q_INVOKABLE void decodePicture(const QUrl& file);

    // A capture and decode is under way.
    bool busy() const { return capturing_ != nullptr; }
    bool hasAccepted() const { return accepted_; }
    int missCount() const { return missCount_; }
    bool scanTicking() const { return timer_.isActive(); }

    // Registers for the app's lifecycle and opens the camera.
    void start();
    // One capture and decode, unless one is under way, a result was accepted or no camera is ready.
    void scanOnce();
    // Stops for good: the tick, the lifecycle and the camera.
    void dispose();
    // Leaving the foreground releases the camera, coming back opens it again.
    void applicationStateChanged(Qt::ApplicationState state);

    void classBegin() override {}
    void componentComplete() override { start(); }

signals:
    void appStateChanged();
    void cameraHubChanged();
    void modeChanged();
    void hintChanged();
    void scanningChanged();
    void cameraChanged();
    void videoSinkChanged();
    void pictureChanged();
    // Once, with the first result of the wanted kind.
    void accepted(zelvio::ScanResult result);

private:
    using Controller = std::shared_ptr<CameraController>;

    static QCoro::Task<> initCameraUnlocked(QPointer<CircularCodeCameraScreenState> self);
    static QCoro::Task<> configureCapture(QPointer<CircularCodeCameraScreenState> self, Controller controller);
    static QCoro::Task<> capture(QPointer<CircularCodeCameraScreenState> self, Controller controller);
    static QCoro::Task<> decodePictureTask(QPointer<CircularCodeCameraScreenState> self, std::filesystem::path path);
    static QCoro::Task<> releaseWhenInitialized(Controller controller, std::shared_ptr<SharedCompletion> initializing);

    void initCamera();
    void startScanLoop();
    void disposeController();
    bool isCurrent(const Controller& controller) const { return !disposed_ && controller_ == controller; }
    void handleResult(VisualEnrollResult result);
    void maybeShowHint(const VisualEnrollResult& result);
    void accept(VisualEnrollResult result);
    void setScanning(bool scanning);
    void setCameraError(const QString& error);
    void setPicture(bool reading, const QString& problem);

    QPointer<AppState> appState_;
    QPointer<CameraHub> hub_;
    CircularCodeScanMode mode_ = Enrollment;
    QPointer<QVideoSink> videoSink_;
    QTimer timer_;
    QMetaObject::Connection lifecycle_;

    Controller controller_;
    std::shared_ptr<SharedCompletion> initializing_;
    // The camera of the capture and decode under way.
    Controller capturing_;
    bool ready_ = false;
    QString cameraError_;
    bool started_ = false;
    bool accepted_ = false;
    bool disposed_ = false;
    bool scanning_ = false;
    std::optional<std::chrono::system_clock::time_point> lastHintAt_;
    QString hint_;
    int missCount_ = 0;
    bool readingPicture_ = false;
    QString pictureProblem_;
};

}  // namespace zelvio
