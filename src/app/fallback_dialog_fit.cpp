#include "app/fallback_dialog_fit.h"

#include <QChildEvent>
#include <QList>
#include <QPointer>
#include <QQmlContext>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>

namespace zelvio {
namespace {

// Qt's fallback dialogs are popups that Qt reparents to the window each time one opens.
class FallbackDialogFit : public QObject {
public:
    explicit FallbackDialogFit(QQuickWindow& window) : QObject(&window), window_(window) {
        window.installEventFilter(this);
        connect(&window, &QWindow::widthChanged, this, &FallbackDialogFit::fitAll);
        connect(&window, &QWindow::heightChanged, this, &FallbackDialogFit::fitAll);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &window_ || event->type() != QEvent::ChildAdded) return false;
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (!child->inherits("QQuickFileDialogImpl")) return false;
        if (!dialogs_.contains(child)) {
            dialogs_.append(child);
            putButtonsOnTheirOwnRow(*child);
        }
        fit(*child);
        return false;
    }

private:
    void fit(QObject& dialog) const {
        dialog.setProperty("width", window_.width());
        dialog.setProperty("height", window_.height());
    }

    // The footer holds the name and filter fields with the buttons beside them, which leaves the fields a few
    // pixels of a phone's width (and the file list's detail row, as wide as the filter field, overlapping itself).
    static void putButtonsOnTheirOwnRow(QObject& dialog) {
        auto* footer = dialog.property("footer").value<QQuickItem*>();
        if (footer == nullptr) return;
        for (auto* buttons : footer->findChildren<QQuickItem*>()) {
            if (!buttons->inherits("QQuickDialogButtonBox")) continue;
            QQmlContext* context = qmlContext(buttons);
            QQmlProperty(buttons, QStringLiteral("Layout.row"), context).write(2);
            QQmlProperty(buttons, QStringLiteral("Layout.column"), context).write(0);
            QQmlProperty(buttons, QStringLiteral("Layout.columnSpan"), context).write(3);
            QQmlProperty(buttons, QStringLiteral("Layout.alignment"), context).write(static_cast<int>(Qt::AlignRight));
        }
    }

    void fitAll() {
        dialogs_.removeAll(nullptr);
        for (const QPointer<QObject>& dialog : dialogs_) fit(*dialog);
    }

    QQuickWindow& window_;
    QList<QPointer<QObject>> dialogs_;
};

}  // namespace

void fitFallbackFileDialogs(QQuickWindow& window) {
    new FallbackDialogFit(window);
}

}  // namespace zelvio
