// SPDX-License-Identifier: MIT
import QtQuick
import "."
import "ChartMath.js" as ChartMath

// One bar per cell, the highest and lowest tags, and the sum row; the overview and the cells page
// show the same list, so it lives here once.
Column {
    id: root
    // Follows the cell count in the sum row (" 串" on the overview, " 串累加" on the cells page).
    property string countSuffix: qsTr(" 串")
    // Rows in this many columns, filled top to bottom: a wide page shows 32 cells in 16 rows instead of
    // stretching each bar across the screen.
    property int columns: 1

    spacing: 12

    Grid {
        id: rows
        readonly property real rowWidth: (width - (columns - 1) * columnSpacing) / columns
        width: parent.width
        columns: Math.max(1, Math.min(root.columns, Bms.pack.cellCount))
        flow: Grid.TopToBottom
        rows: Math.ceil(Bms.pack.cellCount / columns)
        columnSpacing: 28
        rowSpacing: 8
        Repeater {
            objectName: "cellRows"
            model: Bms.pack.cellCount
            delegate: Row {
                id: cellRow
                required property int index
                readonly property real cellV: ChartMath.cellValue(Bms.pack.cells, index)
                objectName: "cellRow" + index
                width: rows.rowWidth
                spacing: 8
                Text {
                    textFormat: Text.PlainText
                    width: 34
                    anchors.verticalCenter: parent.verticalCenter
                    text: ChartMath.cellLabel(cellRow.index)
                    color: "#9db3d2"
                    font.pixelSize: 13
                }
                Rectangle {
                    id: track
                    width: parent.width - 34 - 62 - 2 * parent.spacing
                    height: 14
                    radius: 7
                    anchors.verticalCenter: parent.verticalCenter
                    color: Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55)
                    Rectangle {
                        id: bar
                        objectName: "cellBar"
                        readonly property color endColor:
                            ChartMath.barEndColor(Bms.pack.cells, cellRow.index, Bms.pack.cMax, Bms.pack.cMin)
                        readonly property real fraction: ChartMath.barFraction(cellRow.cellV)
                        visible: cellRow.cellV > 0
                        height: parent.height
                        radius: 7
                        width: cellRow.cellV > 0 ? Math.max(8, track.width * fraction) : 0
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0.0; color: Qt.rgba(46 / 255, 123 / 255, 1, 0.65) }
                            GradientStop { position: 1.0; color: bar.endColor }
                        }
                    }
                }
                Text {
                    objectName: "cellValue"
                    textFormat: Text.PlainText
                    width: 62
                    anchors.verticalCenter: parent.verticalCenter
                    horizontalAlignment: Text.AlignRight
                    text: cellRow.cellV.toFixed(3)
                    color: "#e8f2ff"
                    font.pixelSize: 13
                }
            }
        }
    }
    Row {
        spacing: 8
        TagBtn { objectName: "maxTag"; text: qsTr("最高 #") + Bms.pack.iMax; c: "#ffb547" }
        TagBtn { objectName: "minTag"; text: qsTr("最低 #") + Bms.pack.iMin; c: "#35c2ff" }
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Qt.rgba(140 / 255, 190 / 255, 1, 0.18)
    }
    Item {
        width: parent.width
        height: 24
        Text {
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("总压 Σ")
            color: "#c3d5ec"
            font.pixelSize: 14
            font.bold: true
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                objectName: "sumCount"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: Bms.pack.cellCount + root.countSuffix
                color: "#9db3d2"
                font.pixelSize: 13
            }
            Text {
                objectName: "sumValue"
                textFormat: Text.PlainText
                anchors.verticalCenter: parent.verticalCenter
                text: Bms.pack.packSum.toFixed(2) + " V"
                color: "#35c2ff"
                font.pixelSize: 17
                font.bold: true
            }
        }
    }
}
