import QtQuick
import QtTest
import Zelvio.UiKit

Item {
    id: root
    width: 412
    height: 200

    Component {
        id: tileComponent
        SettingsSwitchTile {
            title: "Hide codes"
            subtitle: "Tap a code to show it for five seconds"
        }
    }

    TestCase {
        name: "SettingsSwitchTile"
        when: windowShown

        function test_aTapAnywhereFlipsTheValue() {
            const received = []
            const tile = createTemporaryObject(tileComponent, root, {
                value: false,
                changeAction: value => received.push(value)
            })
            verify(tile.enabled)
            mouseClick(tile, 20, tile.height / 2)
            compare(received, [true])
            tile.value = true
            mouseClick(tile, tile.width - 20, tile.height / 2)
            compare(received, [true, false])
        }

        function test_withoutAChangeActionTheRowIsDisabled() {
            const tile = createTemporaryObject(tileComponent, root, { value: true })
            verify(!tile.enabled)
            mouseClick(tile)
            compare(tile.value, true)
            compare(tile.Accessible.checked, true)
        }

        function test_rowHeights() {
            const withSubtitle = createTemporaryObject(tileComponent, root, { value: false })
            verify(withSubtitle.height >= 88)
            const withoutSubtitle = createTemporaryObject(tileComponent, root, { value: false, subtitle: "" })
            compare(withoutSubtitle.height, 72)
        }
    }
}
