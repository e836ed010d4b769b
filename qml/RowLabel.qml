// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The label of a settings or key-value row: longer than the room beside its controls, it goes on to a
// second line before it is cut.
Text {
    textFormat: Text.PlainText
    color: Theme.textSecondary
    font.pixelSize: 14
    wrapMode: Text.WordWrap
    maximumLineCount: 2
    elide: Text.ElideRight
}
