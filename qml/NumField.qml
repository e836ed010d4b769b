// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Whole-number input between `lo` and `hi`.
FormField {
    id: root
    property int lo: 0
    property int hi: 999999

    horizontalAlignment: TextInput.AlignHCenter
    placeholderText: "—"
    inputMethodHints: Qt.ImhDigitsOnly
    validator: IntValidator { bottom: root.lo; top: root.hi }
}
