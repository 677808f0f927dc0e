import QtQuick
import QtQuick.Controls
import Zelvio.UiKit

Page {
    background: Rectangle { color: VeskTheme.page }
    Label { anchors.centerIn: parent; text: "Zelvio" }
}
