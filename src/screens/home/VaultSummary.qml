import QtQuick
import Zelvio.UiKit

// The last item of the list: how many accounts the vault keeps.
Item {
    objectName: "vaultSummary"
    id: summary
    property int count

    implicitHeight: row.implicitHeight + 36

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 12
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            height: 36
            radius: VeskTheme.smallRadius
            color: VeskTheme.withAlpha(VeskTheme.violet, 0.14)
            VeskSymbol {
                anchors.centerIn: parent
                size: 20
                text: VeskIcons.shield
                color: VeskTheme.violet
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            VeskText {
                objectName: "summaryLine"
                text: summary.count + " secured " + (summary.count === 1 ? "account" : "accounts")
                color: VeskTheme.ink
                font: VeskFonts.strong
            }
            VeskText {
                text: "Codes stay on this phone · refresh every 30s"
                color: VeskTheme.muted
                font: VeskFonts.caption
            }
        }
    }
}
