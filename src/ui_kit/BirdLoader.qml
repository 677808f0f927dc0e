import QtQuick
import Zelvio.UiKit
import QtQuick.Window

// The loading bird: a body with two wings drawn from three images, bobbing every 350 ms and flapping every 120 ms.
// When motion is reduced, or the bird is not shown, only the still body is drawn, size x size.
Item {
    id: bird
    property real size: 40
    property string label: "Loading"

    readonly property bool playing: !VeskMotion.reduced && visible
    property real bob
    property real flap

    implicitWidth: size
    implicitHeight: playing ? size * 1.28 : size
    Accessible.role: Accessible.Animation
    Accessible.name: label

    SequentialAnimation on bob {
        running: bird.playing
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 350; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 350; easing.type: Easing.InOutQuad }
    }
    SequentialAnimation on flap {
        running: bird.playing
        loops: Animation.Infinite
        NumberAnimation { from: 0; to: 1; duration: 120; easing.type: Easing.InOutQuad }
        NumberAnimation { from: 1; to: 0; duration: 120; easing.type: Easing.InOutQuad }
    }

    // Shoulder points in the box's -1..1 alignment co-ordinates.
    function shoulder(alignment, extent) {
        return (alignment + 1) / 2 * extent
    }

    Item {
        id: box
        visible: bird.playing
        width: bird.size
        height: bird.size * 1.28
        y: Math.sin(bird.bob * Math.PI) * 0.045 * bird.size

        BirdLayer {
            width: box.width
            height: box.height
            source: "images/bird_loader/bird_loader_wing_left.png"
            transform: Rotation {
                origin.x: bird.shoulder(-0.0238, box.width)
                origin.y: bird.shoulder(-0.0289, box.height)
                angle: (bird.flap * 2 - 1) * 12
            }
        }
        BirdLayer {
            width: box.width
            height: box.height
            source: "images/bird_loader/bird_loader_body.png"
        }
        BirdLayer {
            width: box.width
            height: box.height
            source: "images/bird_loader/bird_loader_wing_right.png"
            transform: Rotation {
                origin.x: bird.shoulder(0.2015, box.width)
                origin.y: bird.shoulder(-0.0239, box.height)
                angle: (bird.flap * 2 - 1) * 12
            }
        }
    }
    BirdLayer {
        visible: !bird.playing
        width: bird.size
        height: bird.size
        source: "images/bird_loader/bird_loader_body.png"
    }

    // Decoded at the drawn size, so an image is decoded again only when the size changes and needs no further
    // filtering.
    component BirdLayer: Image {
        fillMode: Image.PreserveAspectFit
        sourceSize.width: Math.ceil(width * Screen.devicePixelRatio)
        sourceSize.height: Math.ceil(height * Screen.devicePixelRatio)
        smooth: true
    }
}
