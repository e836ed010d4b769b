// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// Text input of the settings forms.
TextField {
    id: root

    implicitHeight: 36
    leftPadding: 10
    rightPadding: 10
    font.pixelSize: 16
    color: Theme.text
    placeholderTextColor: Theme.textWeak
    selectByMouse: true
    selectionColor: Qt.rgba(53 / 255, 194 / 255, 1, 0.45)
    selectedTextColor: Theme.text
    verticalAlignment: TextInput.AlignVCenter

    background: Rectangle {
        radius: 9
        color: Theme.over(Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55), Theme.cardSolid)
        border.width: 1
        border.color: Theme.over(root.activeFocus ? Theme.blue : Qt.rgba(64 / 255, 140 / 255, 1, 0.35), Theme.cardSolid)
        FocusRing {
            target: root
            targetRadius: 9
        }
    }
}
