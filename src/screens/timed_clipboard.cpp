#include "screens/timed_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

#include <chrono>

namespace zelvio {

bool copyWithTimedClear(const QString& code, qint64 seconds) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(code);
    if (clipboard->text() != code) return false;
    if (seconds > 0) {
        QTimer::singleShot(std::chrono::seconds(seconds), qApp, [code] {
            QClipboard* current = QGuiApplication::clipboard();
            if (current->text() == code) current->setText(QString());
        });
    }
    return true;
}

}  // namespace zelvio
