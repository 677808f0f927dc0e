import QtQuick
import QtQuick.Controls

// A settings-like page: the ambient wash, a transparent bar with a back arrow that pops the page, the title and
// optional actions, and the body below the bar. A scrolled body is cut at the bar and the bar stays above it, so
// the back arrow takes the taps over a row that has scrolled beneath it.
Page {
    id: scaffold
    default property alias body: bodyHolder.data
    property alias actions: actionsRow.data
    // The height of what the page keeps fixed along its bottom edge: the window's messages float above it.
    property real bottomActionsHeight: 0

    background: Rectangle {
        color: VeskTheme.page
        SettingsAmbientBackground {
            anchors.fill: parent
        }
    }

    Item {
        id: bar
        z: 1
        width: parent.width
        height: VeskTheme.headerHeight

        VeskIconButton {
            id: back
            x: 8
            anchors.verticalCenter: parent.verticalCenter
            symbol: VeskIcons.arrowBack
            iconSize: 20
            tooltip: "Back"
            onClicked: if (scaffold.StackView.view) scaffold.StackView.view.pop()
        }
        VeskText {
            anchors.left: back.right
            anchors.leftMargin: 8
            anchors.right: actionsRow.left
            anchors.verticalCenter: parent.verticalCenter
            text: scaffold.title
            color: VeskTheme.ink
            font: VeskFonts.pageTitle
            elide: Text.ElideRight
            Accessible.role: Accessible.Heading
        }
        Row {
            id: actionsRow
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
        }
    }
    Item {
        id: bodyHolder
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        width: parent.width
        clip: true
    }
}
