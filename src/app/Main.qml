import QtQuick
import QtQuick.Controls
import Zelvio.Screens

ApplicationWindow {
    width: 412
    height: 915
    visible: true
    title: "Zelvio"
    StackView {
        anchors.fill: parent
        initialItem: HomeScreen {}
    }
}
