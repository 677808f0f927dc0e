#pragma once

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>

#include "screens/device_link/circle_code.h"

namespace zelvio {

// A circle drawn from its packet. The drawing runs in a worker at 2.5 times the shown size in device pixels (640
// to 1600 across), again whenever the packet or the device pixel ratio changes; a drawing that finishes after a
// newer one was asked for is dropped.
class ZelvioVisualCode : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zelvio::CircleCode code READ code WRITE setCode NOTIFY codeChanged)
    // The size on screen, in logical pixels.
    Q_PROPERTY(int size READ size WRITE setSize NOTIFY sizeChanged)
    // A drawing of the current packet is shown.
    Q_PROPERTY(bool drawn READ drawn NOTIFY drawnChanged)

public:
    explicit ZelvioVisualCode(QQuickItem* parent = nullptr);

    static int pixelSizeFor(qreal devicePixelRatio, int size);

    CircleCode code() const { return code_; }
    void setCode(const CircleCode& code);
    int size() const { return size_; }
    void setSize(int size);
    bool drawn() const { return !image_.isNull(); }
    // The drawing's width in pixels; 0 before the first.
    int drawnPixels() const { return image_.width(); }

    void paint(QPainter* painter) override;

signals:
    void codeChanged();
    void sizeChanged();
    void drawnChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    void ensureRaster(bool force);
    qreal devicePixelRatio() const;

    CircleCode code_;
    CircleCode drawing_;  // the packet last sent to the worker
    int drawingPixels_ = 0;
    int size_ = 240;
    unsigned generation_ = 0;
    QImage image_;
};

}  // namespace zelvio
