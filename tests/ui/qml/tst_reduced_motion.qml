import QtQuick
import QtTest
import Zelvio.UiKit

Item {
    id: root
    width: 300
    height: 300

    BirdLoader {
        id: bird
        size: 40
    }
    CircularCodeGlare {
        id: glare
        y: 100
        width: 160
        height: 160
    }

    TestCase {
        name: "ReducedMotion"
        when: windowShown

        function cleanup() {
            VeskMotion.reduced = false
        }

        function test_birdKeepsStillAndGlareIsGone() {
            VeskMotion.reduced = false
            verify(bird.playing)
            fuzzyCompare(bird.implicitHeight, 40 * 1.28, 0.001)
            // Drawn during the sweep part of its cycle.
            compare(glare.visible, glare.phase < 0.29)

            VeskMotion.reduced = true
            verify(!bird.playing)
            compare(bird.implicitHeight, 40)
            verify(!glare.visible)
        }
    }
}
