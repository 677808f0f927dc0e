#pragma once

#include <QtQml/qqmlregistration.h>
#include <QMetaType>

#include <memory>
#include <utility>

#include "base/bytes.h"

namespace zelvio {

// The packet a circle shows, handed through QML from the page's state to the view that draws it. QML only passes
// it on: the packet carries the relay's token and stays in C++.
class CircleCode {
    Q_GADGET
    QML_VALUE_TYPE(circleCode)

public:
    CircleCode() = default;
    explicit CircleCode(Bytes packet) : packet_(std::make_shared<const Bytes>(std::move(packet))) {}

    // Nothing for a default-constructed value.
    const Bytes* packet() const { return packet_.get(); }
    bool operator==(const CircleCode& other) const { return packet_ == other.packet_; }

private:
    std::shared_ptr<const Bytes> packet_;
};

}  // namespace zelvio
