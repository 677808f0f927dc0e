#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zelvio {

class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    explicit AppState(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace zelvio
