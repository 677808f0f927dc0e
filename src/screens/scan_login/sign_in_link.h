#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include <chrono>

#include "screens/scanner/scan_result.h"

class QQmlEngine;
class QJSEngine;

namespace zelvio {

// A zelvio://signin link the app was started with, waiting for the root view to open its approval page. The
// link is read once; a link that does not decode leaves a message instead.
class SignInLink : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool pending READ pending CONSTANT)
    Q_PROPERTY(QString problem READ problem CONSTANT)

public:
    // Anything that is not a sign-in link is left alone.
    static void setStartLink(const QString& link, std::chrono::system_clock::time_point now);

    bool pending() const;
    // "Sign-in link rejected: " and the error's description, for a sign-in link that did not decode.
    QString problem() const;
    // The request, once; an empty result after that.
    Q_INVOKABLE zelvio::ScanResult take();

    static SignInLink* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

}  // namespace zelvio
