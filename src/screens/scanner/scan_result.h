#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaType>

#include <memory>
#include <utility>

#include "enrollment/visual_code_enrollment.h"

namespace zelvio {

// What a scanner page accepted, handed through QML to the page that opened it. QML only passes it on; the
// packet (which may carry a key or a token) stays in C++.
class ScanResult {
    Q_GADGET
    QML_VALUE_TYPE(scanResult)

public:
    ScanResult() = default;
    explicit ScanResult(VisualEnrollResult result)
        : result_(std::make_shared<const VisualEnrollResult>(std::move(result))) {}

    // Nothing for a default-constructed value.
    const VisualEnrollResult* result() const { return result_.get(); }

private:
    std::shared_ptr<const VisualEnrollResult> result_;
};

}  // namespace zelvio
