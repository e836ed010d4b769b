// SPDX-License-Identifier: MIT
import QtQuick
import "."

// One alarm or communication event. Anchors and a plain column rather than layouts, so that a wrapped
// description always pushes the row's height instead of running under the title.
Item {
    id: root
    property string level
    property string title
    property string desc
    property string time

    width: parent ? parent.width : 0
    height: Math.max(22, texts.height)

    Rectangle {
        objectName: "levelDot"
        y: 5
        width: 9
        height: 9
        radius: 5
        color: Theme.levelColor(root.level)
    }
    Column {
        id: texts
        x: 21
        width: Math.max(0, root.width - 21 - 46)
        spacing: 3
        Text {
            objectName: "alarmTitle"
            textFormat: Text.PlainText
            width: parent.width
            text: root.title
            color: Theme.text
            font.pixelSize: 16
            font.bold: true
            elide: Text.ElideRight
        }
        Text {
            objectName: "alarmDesc"
            textFormat: Text.PlainText
            width: parent.width
            text: root.desc
            color: Theme.textWeak
            font.pixelSize: 13
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
    }
    Text {
        objectName: "alarmTime"
        textFormat: Text.PlainText
        anchors.right: parent.right
        y: 3
        text: root.time
        color: Theme.textWeak
        font.pixelSize: 12
    }
}
