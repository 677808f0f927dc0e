#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QStringView>

#include <cstdint>

namespace zelvio {

// FNV-1a over the UTF-16 code units: the same text gets the same number on every run and every machine, unlike
// qHash, which is seeded per process.
std::uint32_t stableTextHash(QStringView text);

// The hash reduced to one of `count` color slots, for QML.
class TextHash : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE int slot(const QString& text, int count) const;
};

}  // namespace zelvio
