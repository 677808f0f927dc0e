import QtQuick
import QtQuick.Controls
import Zelvio.UiKit

// The search row: a violet search symbol, the text entry and "Clear and close".
SettingsSurface {
    id: field
    property alias text: input.text
    readonly property alias input: input
    signal clearAndClose()

    radius: 18
    padding: 0
    implicitHeight: 56

    VeskSymbol {
        id: searchSymbol
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        size: 22
        text: VeskIcons.search
        color: VeskTheme.violet
    }
    TextField {
        id: input
        objectName: "searchInput"
        anchors.left: searchSymbol.right
        anchors.leftMargin: 8
        anchors.right: clear.left
        anchors.verticalCenter: parent.verticalCenter
        placeholderText: "Search accounts"
        placeholderTextColor: VeskTheme.muted
        color: VeskTheme.ink
        font: VeskFonts.input
        inputMethodHints: Qt.ImhNoPredictiveText | Qt.ImhNoAutoUppercase
        EnterKey.type: Qt.EnterKeySearch
        background: null
        selectByMouse: true
        Accessible.name: placeholderText
    }
    VeskIconButton {
        id: clear
        objectName: "clearAndClose"
        anchors.right: parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        symbol: VeskIcons.cancel
        iconColor: VeskTheme.muted
        tooltip: "Clear and close"
        onClicked: field.clearAndClose()
    }
}
