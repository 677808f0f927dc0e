#pragma once
// Drives the app's window as a user would, for the screenshot renderer and the end-to-end tests: finds items by
// objectName and taps them with real mouse events.

#include <QtQuickTest/quicktest.h>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QTest>

namespace zelvio {

// The first shown item named `name` in paint order, popups included.
inline QQuickItem* findShownItem(QQuickItem* item, const QString& name) {
    if (item->objectName() == name && item->isVisible()) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = findShownItem(child, name)) return found;
    }
    return nullptr;
}

inline QQuickItem* findShownItem(QQuickWindow& window, const QString& name) {
    return findShownItem(window.contentItem(), name);
}

// Clicks the middle of `item`, once the window has laid out what changed: an item that has just appeared may not
// have its place yet.
inline void tapItem(QQuickWindow& window, const QQuickItem& item) {
    QQuickTest::qWaitForPolish(&window);
    const QPointF center = item.mapToScene(QPointF(item.width() / 2, item.height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, center.toPoint());
}

}  // namespace zelvio
