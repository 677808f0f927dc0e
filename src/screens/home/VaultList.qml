import QtQuick
import Zelvio.Screens
import Zelvio.State
import Zelvio.UiKit

// The accounts under their group headings with the summary as the footer, a placeholder when a search finds
// nothing, and the search that opens by pulling the list down 36 units at its top. Closing the search ("Clear and close") is the only way to drop the filter.
Item {
    id: vaultList
    property real bottomReserve: 0
    signal editRequested(string accountId)

    // The search field's reveal, 0 (collapsed) to 1 (open); `opening` while it runs forwards or has completed.
    property real reveal: 0
    property bool opening: false
    readonly property bool searchOpen: opening
    property real pullDistance: 0
    readonly property alias rows: rows
    readonly property alias listView: view
    readonly property alias searchField: search

    VaultListModel {
        id: rows
        appState: AppState
        query: search.text
    }

    NumberAnimation {
        id: revealAnimation
        target: vaultList
        property: "reveal"
        duration: 280
        onFinished: {
            if (vaultList.opening && vaultList.reveal === 1 && search.visible)
                search.input.forceActiveFocus()
        }
    }

    function openSearch() {
        if (opening && !revealAnimation.running)
            return
        if (revealAnimation.running)
            return
        pullDistance = 0
        opening = true
        revealAnimation.easing.type = Easing.OutCubic
        revealAnimation.from = reveal
        revealAnimation.to = 1
        revealAnimation.start()
    }

    function clearAndClose() {
        search.input.focus = false
        search.text = ""
        opening = false
        revealAnimation.stop()
        revealAnimation.easing.type = Easing.InCubic
        revealAnimation.from = reveal
        revealAnimation.to = 0
        revealAnimation.start()
    }

    Item {
        id: searchHolder
        x: 16
        width: parent.width - 32
        height: vaultList.reveal * (search.implicitHeight + 10)
        clip: true

        VeskSearchField {
            id: search
            width: parent.width
            height: implicitHeight
            visible: vaultList.reveal > 0
            opacity: vaultList.reveal
            y: -(1 - vaultList.reveal) * implicitHeight / 5
            scale: 0.94 + 0.06 * vaultList.reveal
            onClearAndClose: vaultList.clearAndClose()
        }
    }

    ListView {
        id: view
        objectName: "vaultListView"
        anchors.top: searchHolder.bottom
        anchors.bottom: parent.bottom
        x: 16
        width: parent.width - 32
        model: rows
        spacing: 10
        topMargin: 4
        bottomMargin: vaultList.bottomReserve
        boundsBehavior: Flickable.DragAndOvershootBounds
        cacheBuffer: 0

        // How far the list stands past its top; negative when pulled down beyond it.
        readonly property real offset: contentY - originY + topMargin
        property real lastContentY: 0

        onMovementEnded: vaultList.pullDistance = 0
        onDraggingChanged: if (dragging) search.input.focus = false
        onContentYChanged: {
            const delta = contentY - lastContentY
            lastContentY = contentY
            if (vaultList.opening || revealAnimation.running || !dragging)
                return
            if (offset > 0.5) {
                vaultList.pullDistance = 0
                return
            }
            if (delta < 0) {
                vaultList.pullDistance += -delta
                if (vaultList.pullDistance >= 36 || offset <= -36)
                    vaultList.openSearch()
            }
        }

        delegate: AccountCard {
            width: ListView.view.width
            onEditRequested: id => vaultList.editRequested(id)
        }

        section.property: "group"
        // The view makes its section headings and footer in contexts of its own, where this file's ids are out
        // of reach (Qt 6.4 cannot bind such components to the file): they reach the model through the view.
        section.delegate: SectionHeader {
            required property string section
            readonly property bool admin: section === "adminAccess"
            first: section === (ListView.view.model as VaultListModel).firstGroup
            title: admin ? "Admin access" : "Logins"
            icon: admin ? VeskIcons.adminPanel : VeskIcons.login
        }

        // The summary closes the whole list, never a search result.
        footer: Item {
            id: footer
            readonly property ListView listView: ListView.view as ListView
            readonly property VaultListModel accounts: footer.listView.model as VaultListModel
            width: footer.listView.width
            height: summary.visible ? footer.listView.spacing + summary.implicitHeight : 0
            VaultSummary {
                id: summary
                y: footer.listView.spacing
                width: parent.width
                visible: !footer.accounts.searching && footer.accounts.accountCount > 0
                count: footer.accounts.accountCount
            }
        }

        // An empty list stands at its top without its top margin.
        NoMatchView {
            y: view.topMargin
            width: view.width
            visible: rows.searching && view.count === 0
        }
    }
}
