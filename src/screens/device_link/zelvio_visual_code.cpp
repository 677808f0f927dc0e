#include "screens/device_link/zelvio_visual_code.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>

#include <algorithm>
#include <cmath>

#include "state/worker.h"
#include "visual_code/encoder.h"
#include "visual_code/raster.h"

namespace zelvio {
namespace {

constexpr int kMinPixels = 640;
constexpr int kMaxPixels = 1600;

QImage rasterInBackground(const Bytes& packet, int pixels) {
    const Bytes png = VisualCodeRaster::png(VisualCodeEncoder().encodeToBits(packet), pixels);
    return QImage::fromData(png.data(), static_cast<int>(png.size()), "PNG");
}

}  // namespace

ZelvioVisualCode::ZelvioVisualCode(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

int ZelvioVisualCode::pixelSizeFor(qreal devicePixelRatio, int size) {
    return std::clamp(static_cast<int>(std::lround(devicePixelRatio * size * 2.5)), kMinPixels, kMaxPixels);
}

void ZelvioVisualCode::setCode(const CircleCode& code) {
    if (code == code_) return;
    code_ = code;
    emit codeChanged();
    ensureRaster(true);
}

void ZelvioVisualCode::setSize(int size) {
    if (size == size_) return;
    size_ = size;
    emit sizeChanged();
    ensureRaster(false);
}

qreal ZelvioVisualCode::devicePixelRatio() const {
    return window() != nullptr ? window()->effectiveDevicePixelRatio() : qApp->devicePixelRatio();
}

void ZelvioVisualCode::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemDevicePixelRatioHasChanged || change == ItemSceneChange) ensureRaster(false);
}

void ZelvioVisualCode::ensureRaster(bool force) {
    const int pixels = pixelSizeFor(devicePixelRatio(), size_);
    if (!force && drawing_ == code_ && pixels == drawingPixels_ && !image_.isNull()) return;
    drawing_ = code_;
    drawingPixels_ = pixels;
    const unsigned generation = ++generation_;
    if (code_.packet() == nullptr) {
        image_ = {};
        emit drawnChanged();
        update();
        return;
    }
    auto draw = [packet = *code_.packet(), pixels] { return rasterInBackground(packet, pixels); };
    // The awaiter belongs to this item: once it is gone, the drawing is dropped unseen.
    runUnawaited([](ZelvioVisualCode* self, auto job, unsigned generation, CircleCode asked) -> QCoro::Task<> {
        QImage image;
        try {
            image = co_await onWorker(self, std::move(job));
        } catch (...) {
            // A packet the encoder refuses draws nothing; the loader stays.
            co_return;
        }
        if (generation != self->generation_ || !(asked == self->drawing_)) co_return;
        self->image_ = std::move(image);
        emit self->drawnChanged();
        self->update();
    }(this, std::move(draw), generation, code_));
}

void ZelvioVisualCode::paint(QPainter* painter) {
    if (image_.isNull()) return;
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(boundingRect(), image_);
}

}  // namespace zelvio
