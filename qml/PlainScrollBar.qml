// SPDX-License-Identifier: MIT
import QtQuick
import "."

// A vertical scroll bar for a Flickable made of plain Qt Quick items, for the overview: the overview is
// part of the first frame, and the controls module alone held that frame back by a third. Shown while
// the view moves or the pointer is over it, as the controls' own bar; the thumb can be dragged and a
// press beside it pages.
Item {
    id: root
    required property Flickable flickable
    readonly property real ratio: flickable.visibleArea.heightRatio
    readonly property bool active: area.containsMouse || area.pressed || flickable.moving

    anchors.top: flickable.top
    anchors.bottom: flickable.bottom
    anchors.right: flickable.right
    width: 10
    visible: ratio > 0 && ratio < 1

    function scrollTo(thumbY) {
        const room = height - thumb.height
        const f = room > 0 ? Math.max(0, Math.min(1, thumbY / room)) : 0
        flickable.contentY = f * (flickable.contentHeight - flickable.height)
    }

    Rectangle {
        id: thumb
        objectName: "thumb"
        x: 3
        width: root.width - 6
        radius: width / 2
        height: Math.max(24, root.ratio * root.height)
        y: Math.max(0, Math.min(root.height - height,
                                root.flickable.visibleArea.yPosition / Math.max(1e-6, 1 - root.ratio)
                                * (root.height - height)))
        color: area.pressed ? Theme.textSecondary : Theme.textWeak
        opacity: root.active ? 0.7 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        property real grab: -1
        onPressed: (mouse) => {
            if (mouse.y >= thumb.y && mouse.y <= thumb.y + thumb.height) {
                grab = mouse.y - thumb.y
            } else {
                grab = -1
                root.scrollTo(thumb.y + (mouse.y < thumb.y ? -thumb.height : thumb.height))
            }
        }
        onPositionChanged: (mouse) => { if (pressed && grab >= 0) root.scrollTo(mouse.y - grab) }
        onReleased: grab = -1
    }
}
