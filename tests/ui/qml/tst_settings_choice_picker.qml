import QtQuick
import QtTest
import Zelvio.UiKit

Item {
    id: root
    width: 412
    height: 400

    Component {
        id: pickerComponent
        SettingsChoicePicker {}
    }
    Component {
        id: choiceComponent
        SettingsChoice {}
    }

    TestCase {
        name: "SettingsChoicePicker"
        when: windowShown

        function choices(count) {
            const list = []
            for (let i = 0; i < count; ++i)
                list.push(choiceComponent.createObject(root,
                                                       { value: "v" + i, label: "Choice " + i, icon: VeskIcons.lock }))
            return list
        }

        function makePicker(count, width, selected) {
            const picker = createTemporaryObject(pickerComponent, root, { width: width, selectedValue: selected })
            picker.choices = choices(count)
            waitForRendering(picker)
            return picker
        }

        function tiles(picker) {
            const found = []
            const visit = item => {
                if (item.Accessible.role === Accessible.Button && item.hasOwnProperty("selected"))
                    found.push(item)
                for (let i = 0; i < item.children.length; ++i)
                    visit(item.children[i])
            }
            visit(picker)
            return found
        }

        function test_columnRule_data() {
            return [
                { tag: "3 choices, 360 wide", count: 3, width: 360, columns: 3 },
                { tag: "4 choices, 360 wide", count: 4, width: 360, columns: 2 },
                { tag: "3 choices, 300 wide", count: 3, width: 300, columns: 2 },
                { tag: "2 choices, 319 wide", count: 2, width: 319, columns: 2 },
                { tag: "2 choices, 320 wide", count: 2, width: 320, columns: 2 },
                { tag: "1 choice, 360 wide", count: 1, width: 360, columns: 1 },
                { tag: "6 choices, 412 wide", count: 6, width: 412, columns: 2 },
            ]
        }

        function test_columnRule(data) {
            const picker = makePicker(data.count, data.width, "v0")
            const laidOut = tiles(picker)
            compare(laidOut.length, data.count)
            const tileWidth = (data.width - (data.columns - 1) * 8) / data.columns
            for (let i = 0; i < laidOut.length; ++i) {
                const column = i % data.columns
                const row = Math.floor(i / data.columns)
                fuzzyCompare(laidOut[i].width, tileWidth, 0.01, "width of tile " + i)
                fuzzyCompare(laidOut[i].x, column * (tileWidth + 8), 0.01, "x of tile " + i)
                fuzzyCompare(laidOut[i].y, row * (56 + 8), 0.01, "y of tile " + i)
                compare(laidOut[i].height, 56)
            }
        }

        function test_selectionBadgeAndAccessibility() {
            const picker = makePicker(3, 360, "v1")
            const laidOut = tiles(picker)
            for (let i = 0; i < laidOut.length; ++i) {
                compare(findChild(laidOut[i], "selectionBadge").visible, i === 1, "badge of tile " + i)
                compare(laidOut[i].Accessible.name, "Choice " + i)
                compare(laidOut[i].Accessible.checked, i === 1)
            }
        }

        function test_aTapHandsOverTheTilesValue() {
            const picker = makePicker(4, 360, "v0")
            const spy = createTemporaryObject(spyComponent, root, { target: picker })
            mouseClick(tiles(picker)[2])
            compare(spy.count, 1)
            compare(spy.signalArguments[0][0], "v2")
        }
    }

    Component {
        id: spyComponent
        SignalSpy {
            signalName: "choiceSelected"
        }
    }
}
