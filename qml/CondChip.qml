// SPDX-License-Identifier: MIT
import QtQuick
import "."

// On/off state of one output as reported by the module.
Rectangle {
    id: root
    property string label
    property bool on: false
    property bool warn: false

    readonly property color accent: !on ? Theme.off : (warn ? Theme.amber : Theme.green)

    height: 34
    radius: 9
    color: !on ? Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.10)
               : (warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.10) : Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.10))
    border.color: !on ? Qt.rgba(140 / 255, 190 / 255, 1, 0.18)
                      : (warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.40) : Qt.rgba(52 / 255, 224 / 255, 138 / 255, 0.35))
    border.width: 1

    Rectangle {
        id: dot
        objectName: "chipDot"
        // Sits just left of the painted label, so that the dot and the label are centred as a pair.
        x: label.x + (label.width - label.paintedWidth) / 2 - 4 - width
        anchors.verticalCenter: parent.verticalCenter
        width: 6
        height: 6
        radius: 3
        color: root.accent
    }
    Text {
        id: label
        objectName: "chipText"
        textFormat: Text.PlainText
        // Four chips share a 430-wide page: a long label such as "均衡 12节 开" shrinks to fit its chip
        // instead of running over the border. The box is everything but the padding and the dot, shifted
        // right by half the dot; it never follows the text's implicit width, which changes with the fit.
        width: Math.max(0, root.width - 2 * 4 - dot.width - 4)
        x: (root.width - width) / 2 + (dot.width + 4) / 2
        anchors.verticalCenter: parent.verticalCenter
        horizontalAlignment: Text.AlignHCenter
        text: root.label + (root.on ? qsTr(" 开") : qsTr(" 关"))
        color: root.on ? root.accent : Theme.textWeak
        font.pixelSize: 13
        font.bold: root.on
        fontSizeMode: twoLines ? Text.Fit : Text.HorizontalFit
        minimumPixelSize: twoLines ? 11 : 12
        // A label too long for one line even at the smallest size ("Charge MOSFET on") takes two, in the
        // chip's height, where each of its words fits the box.
        // (A few pixels over the box still fit inside the chip's padding.) A Chinese label keeps its one
        // line: split at its space it would read as two labels.
        readonly property bool twoLines: atSmallest.advanceWidth(text) > width + 6 && !/[\u4e00-\u9fff]/.test(text)
                                         && text.split(" ").every(w => atSmallest.advanceWidth(w) <= width)
        height: twoLines ? root.height - 2 : implicitHeight
        verticalAlignment: Text.AlignVCenter
        wrapMode: twoLines ? Text.WordWrap : Text.NoWrap
        lineHeight: twoLines ? 0.85 : 1
        FontMetrics {
            id: atSmallest
            font.pixelSize: 12
            font.bold: root.on
        }
    }
}
