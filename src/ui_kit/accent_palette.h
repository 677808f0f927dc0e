#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

namespace zelvio {

// One of the five accents with the pastel it is paired with in badges.
struct AccentColors {
    QColor accent;
    QColor pastel;
};

// Violet, teal, pink, amber, sky blue: the one order in which cards, badges and everything else that colors by
// text pick their accent.
extern const std::array<AccentColors, 5> kAccentPalette;

// FNV-1a over the UTF-16 code units: the same text gets the same number on every run and every machine, unlike
// qHash, which is seeded per process.
std::uint32_t stableTextHash(QStringView text);

// The accent a text is shown in, by its stable hash.
const AccentColors& accentFor(QStringView text);

// The palette for QML: the brand accents by name and the pick by text.
class AccentPalette : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(VeskAccents)
    QML_SINGLETON
    Q_PROPERTY(QColor violet READ violet CONSTANT)
    Q_PROPERTY(QColor teal READ teal CONSTANT)
    Q_PROPERTY(QColor pink READ pink CONSTANT)
    Q_PROPERTY(QColor amber READ amber CONSTANT)
    Q_PROPERTY(QColor sky READ sky CONSTANT)
    Q_PROPERTY(QColor violetPastel READ violetPastel CONSTANT)
    Q_PROPERTY(QColor skyPastel READ skyPastel CONSTANT)

public:
    using QObject::QObject;

    static QColor violet() { return kAccentPalette[0].accent; }
    static QColor teal() { return kAccentPalette[1].accent; }
    static QColor pink() { return kAccentPalette[2].accent; }
    static QColor amber() { return kAccentPalette[3].accent; }
    static QColor sky() { return kAccentPalette[4].accent; }
    static QColor violetPastel() { return kAccentPalette[0].pastel; }
    static QColor skyPastel() { return kAccentPalette[4].pastel; }

    Q_INVOKABLE QColor accentFor(const QString& text) const { return zelvio::accentFor(text).accent; }
    Q_INVOKABLE QColor pastelFor(const QString& text) const { return zelvio::accentFor(text).pastel; }
};

}  // namespace zelvio
