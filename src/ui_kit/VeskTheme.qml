pragma Singleton
import QtQuick

QtObject {
    readonly property color page: "#F7F5FC"
}
