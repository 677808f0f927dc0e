#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

#include <memory>

namespace zelvio {

// Whether the platform asks for animations to be left out. On a desktop this follows the desktop's animation
// setting (GNOME's enable-animations) while the app runs; where there is none, motion is allowed.
class MotionPreference : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VeskMotion)
    QML_SINGLETON
    Q_PROPERTY(bool reduced READ reduced WRITE setReduced NOTIFY reducedChanged)

public:
    explicit MotionPreference(QObject* parent = nullptr);
    ~MotionPreference() override;

    bool reduced() const { return reduced_; }
    void setReduced(bool reduced);

signals:
    void reducedChanged();

private:
    struct DesktopSetting;
    std::unique_ptr<DesktopSetting> desktop_;
    bool reduced_ = false;
};

}  // namespace zelvio
