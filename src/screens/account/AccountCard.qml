pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import QtQuick.Shapes
import Zelvio.Screens
import Zelvio.State
import Zelvio.UiKit

// One account: issuer and label, the live code in its well, the validity ring and seconds, and the actions.
// Everything it shows comes from its AccountCardState; the account's secret stays in C++.
Item {
    id: card
    objectName: "accountCard"
    required property string accountId
    // Opens the editor for this account.
    signal editRequested(string accountId)

    readonly property color normalAccent: cardState.accent
    readonly property color accent: cardState.urgent ? VeskTheme.pink : normalAccent

    implicitHeight: surface.implicitHeight

    AccountCardState {
        id: cardState
        objectName: "cardState"
        appState: AppState
        accountId: card.accountId
    }

    SettingsSurface {
        id: surface
        width: parent.width
        radius: VeskTheme.cardRadius
        padding: 14
        washStart: VeskTheme.withAlpha("white", 0.98)
        washMiddle: VeskTheme.blend("white", card.normalAccent, 0.05)
        washEnd: VeskTheme.blend("white", card.normalAccent, 0.11)
        implicitHeight: content.implicitHeight + 2 * padding

        // The accent line along the left edge, fading out at both ends: the strip of the card's rounded outline
        // nearest the edge, so it bends with the two left corners.
        Shape {
            id: accentLine
            objectName: "accentLine"
            readonly property real thickness: 4
            readonly property real radius: surface.radius
            // How far below the top (and above the bottom) a corner's arc crosses the strip's inner side.
            readonly property real cornerInset: radius - Math.sqrt(radius * radius - (radius - thickness) ** 2)
            x: -surface.padding
            y: -surface.padding
            width: thickness
            height: surface.height
            antialiasing: true
            ShapePath {
                strokeWidth: -1
                fillGradient: LinearGradient {
                    y2: accentLine.height
                    GradientStop { position: 0; color: "transparent" }
                    GradientStop { position: 0.16; color: cardState.urgent ? VeskTheme.pink : card.normalAccent }
                    GradientStop { position: 0.84; color: cardState.urgent ? VeskTheme.amber : VeskTheme.sky }
                    GradientStop { position: 1; color: "transparent" }
                }
                startX: accentLine.thickness
                startY: accentLine.cornerInset
                PathArc {
                    x: 0
                    y: accentLine.radius
                    radiusX: accentLine.radius
                    radiusY: accentLine.radius
                    direction: PathArc.Counterclockwise
                }
                PathLine { x: 0; y: accentLine.height - accentLine.radius }
                PathArc {
                    x: accentLine.thickness
                    y: accentLine.height - accentLine.cornerInset
                    radiusX: accentLine.radius
                    radiusY: accentLine.radius
                    direction: PathArc.Counterclockwise
                }
                PathLine { x: accentLine.thickness; y: accentLine.cornerInset }
            }
        }

        Column {
            id: content
            width: parent.width
            spacing: 12

            Row {
                width: parent.width
                spacing: 12

                SmoothTotpRing {
                    id: ring
                    anchors.verticalCenter: parent.verticalCenter
                    timing: cardState
                    color: card.accent
                    initial: cardState.initial
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - ring.width - seconds.width - menuButton.width - 3 * parent.spacing
                    spacing: 2
                    VeskText {
                        width: parent.width
                        text: cardState.issuer
                        color: VeskTheme.ink
                        font: VeskFonts.title
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    VeskText {
                        width: parent.width
                        text: cardState.label
                        color: VeskTheme.muted
                        font: VeskFonts.secondary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }
                VeskText {
                    id: seconds
                    anchors.verticalCenter: parent.verticalCenter
                    // A fixed width: the row does not move as the count changes.
                    width: 34
                    horizontalAlignment: Text.AlignRight
                    text: cardState.codeAvailable ? cardState.remainingSeconds + "s" : ""
                    color: cardState.urgent ? VeskTheme.pink : VeskTheme.muted
                    font: VeskFonts.strong
                }
                VeskIconButton {
                    id: menuButton
                    objectName: "actionsButton"
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: VeskIcons.moreVert
                    iconColor: VeskTheme.muted
                    tooltip: "Account actions"
                    onClicked: card.openActions()
                }
            }

            Rectangle {
                width: parent.width
                height: 58
                radius: VeskTheme.smallRadius
                color: VeskTheme.withAlpha("white", 0.86)
                border.width: 1
                border.color: VeskTheme.withAlpha(card.normalAccent, 0.16)

                VeskButtonBase {
                    id: codeButton
                    objectName: "codeButton"
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: wellButtons.left
                    anchors.rightMargin: 8
                    height: parent.height
                    enabled: cardState.codeAvailable
                    focusRadius: VeskTheme.smallRadius
                    Accessible.name: cardState.masked ? "Reveal code" : "Copy code"
                    onClicked: cardState.masked ? cardState.reveal() : card.copy()

                    contentItem: VeskText {
                        text: cardState.codeAvailable ? cardState.codeText : "Code unavailable"
                        color: cardState.codeAvailable ? VeskTheme.ink : VeskTheme.muted
                        font: cardState.codeAvailable ? VeskFonts.codeDigits : VeskFonts.title
                        verticalAlignment: Text.AlignVCenter
                        elide: Text.ElideRight
                    }
                }
                Row {
                    id: wellButtons
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    visible: cardState.codeAvailable

                    CodeWellIcon {
                        objectName: "eyeButton"
                        visible: cardState.codesHidden
                        accent: card.normalAccent
                        symbol: cardState.revealed ? VeskIcons.visibilityOff : VeskIcons.visibility
                        tooltip: cardState.revealed ? "Hide code" : "Reveal code"
                        onClicked: cardState.toggleReveal()
                    }
                    CodeWellIcon {
                        objectName: "copyButton"
                        accent: card.normalAccent
                        symbol: VeskIcons.copy
                        tooltip: "Copy code"
                        onClicked: card.copy()
                    }
                }
            }
            VeskText {
                visible: !cardState.codeAvailable
                width: parent.width
                text: cardState.codeProblem
                color: VeskTheme.muted
                font: VeskFonts.caption
                wrapMode: Text.Wrap
            }
        }
    }

    function copy() {
        // The linter of Qt 6.4 knows no qint64 (qlonglong) property type.
        if (cardState.copyCode())
            Messages.show("Code copied · clears in " + AppState.settings.clipboardClearSeconds + " seconds") // qmllint disable type
    }

    // The menu and the dialog are made when asked for: most cards never show them, and a screenful of cards
    // starts faster without them.
    function openActions() {
        (actionsMenu.createObject(card) as VeskMenu).popup(menuButton, 0, menuButton.height)
    }

    function askToDelete() {
        (deleteDialog.createObject(card) as VeskConfirmDialog).open()
    }

    Component {
        id: actionsMenu
        VeskMenu {
            objectName: "actionsMenu"
            onClosed: destroy()
            VeskMenuItem {
                objectName: "editAction"
                text: "Edit"
                symbol: VeskIcons.edit
                onTriggered: card.editRequested(card.accountId)
            }
            VeskMenuItem {
                objectName: "deleteAction"
                text: "Delete"
                symbol: VeskIcons.deleteForever
                onTriggered: card.askToDelete()
            }
        }
    }

    Component {
        id: deleteDialog
        VeskConfirmDialog {
            objectName: "deleteDialog"
            parent: Overlay.overlay
            title: "Delete account?"
            text: cardState.issuer + " · " + cardState.label
            confirmText: "Delete"
            onAccepted: cardState.deleteAccount()
            onClosed: destroy()
        }
    }
}
