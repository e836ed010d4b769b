// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// One protection threshold of the safety form: its label with the unit, and a whole-number field
// limited to lo–hi. The field always starts from `vals`; a finished edit is handed to the page, which
// owns the values.
Column {
    id: root
    // One entry of the model's field list: key, label, unit, lo, hi.
    property var field: ({})
    // The form's values by key.
    property var vals: ({})
    readonly property string key: field.key !== undefined ? field.key : ""
    signal committed(string key, int value)

    spacing: 3

    function resetText() {
        input.text = root.vals && root.vals[root.key] !== undefined ? String(root.vals[root.key]) : ""
    }

    onValsChanged: resetText()
    Component.onCompleted: resetText()

    Text {
        objectName: "protLabel_" + root.key
        textFormat: Text.PlainText
        width: parent.width
        text: root.field.label + qsTr("（") + root.field.unit + qsTr("）")
        color: Theme.textSecondary
        font.pixelSize: 13
        elide: Text.ElideRight
    }
    TextField {
        id: input
        objectName: "protField_" + root.key
        width: parent.width
        height: 38
        leftPadding: 8
        rightPadding: 8
        horizontalAlignment: TextInput.AlignHCenter
        verticalAlignment: TextInput.AlignVCenter
        font.pixelSize: 17
        color: Theme.text
        selectByMouse: true
        selectionColor: Qt.rgba(53 / 255, 194 / 255, 1, 0.45)
        selectedTextColor: Theme.text
        // A digits-only keyboard has no minus sign, and the temperatures go below zero.
        inputMethodHints: root.field.lo < 0 ? Qt.ImhFormattedNumbersOnly : Qt.ImhDigitsOnly
        validator: IntValidator { bottom: root.field.lo; top: root.field.hi }

        onEditingFinished: {
            const n = parseInt(text, 10)
            root.committed(root.key, isNaN(n) ? 0 : n)
        }
        // Text the validator does not accept never becomes a value; leaving the field shows the value
        // again, so the form always shows what "写入配置" would send.
        onActiveFocusChanged: if (!activeFocus && !acceptableInput) root.resetText()

        background: Rectangle {
            radius: 9
            color: Theme.over(Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.5), Theme.cardSolid)
            border.width: 1
            border.color: Theme.over(input.activeFocus ? Theme.blue : Qt.rgba(64 / 255, 140 / 255, 1, 0.35), Theme.cardSolid)
        }
    }
}
