// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Templates as T
import "."

// The settings page's drop-down: soft blue box, a drawn indicator (the default Android font has no
// arrow glyph), and a clipped list below it. The list is the popup's own content item, or the popup
// opens empty.
ComboBox {
    id: root
    property real maxPopupHeight: 240
    property int fontPx: 14
    property real itemHeight: 34
    property string placeholder

    implicitHeight: 36
    font.pixelSize: fontPx
    // The arrow has a place of its own right of the text, so an editable box's text field does not
    // cover it and a click on it opens the list.
    rightPadding: 28
    // The width that shows every option whole (text, padding and the arrow).
    readonly property real fitWidth: Math.ceil(widest.implicitWidth) + 10 + rightPadding + 6

    // Alt+Down opens the list, Alt+Up closes it, as desktop drop-downs do; also from the text field.
    Keys.onPressed: (event) => {
        if ((event.modifiers & Qt.AltModifier) && event.key === Qt.Key_Down) {
            popup.open()
            event.accepted = true
        } else if ((event.modifiers & Qt.AltModifier) && event.key === Qt.Key_Up) {
            popup.close()
            event.accepted = true
        }
    }

    Column {
        id: widest
        visible: false
        Repeater {
            model: root.model
            delegate: Text {
                required property var modelData
                textFormat: Text.PlainText
                text: modelData
                font: root.font
            }
        }
    }

    // A pointer over the arrow (or anywhere on a fixed list) may click; over editable text it types.
    HoverHandler {
        cursorShape: Qt.PointingHandCursor
        enabled: !root.editable
    }
    MouseArea {
        objectName: "comboArrow"
        x: root.width - root.rightPadding
        width: root.rightPadding
        height: root.height
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onPressed: (mouse) => {
            root.forceActiveFocus(Qt.MouseFocusReason)
            if (root.popup.visible) root.popup.close()
            else root.popup.open()
        }
    }

    background: Rectangle {
        radius: 9
        color: Theme.over(Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.55), Theme.cardSolid)
        border.width: 1
        border.color: Theme.over(root.popup.visible ? Theme.blue : Qt.rgba(140 / 255, 190 / 255, 1, 0.35), Theme.cardSolid)
        HoverShade { shown: root.hovered && !root.editable }
        FocusRing {
            target: root
            shown: root.visualFocus || root.activeFocus
            targetRadius: 9
        }
    }

    // A text field in both modes, as an editable box needs one to type into.
    contentItem: T.TextField {
        objectName: "comboText"
        leftPadding: 10
        rightPadding: 4
        text: root.editable ? root.editText : root.displayText
        enabled: root.editable
        autoScroll: root.editable
        readOnly: root.down
        inputMethodHints: root.inputMethodHints
        validator: root.validator
        selectByMouse: root.selectTextByMouse
        font: root.font
        color: Theme.text
        selectionColor: Qt.rgba(53 / 255, 194 / 255, 1, 0.45)
        verticalAlignment: Text.AlignVCenter
        clip: true

        // The template field draws no placeholder of its own.
        Text {
            objectName: "comboPlaceholder"
            textFormat: Text.PlainText
            x: parent.leftPadding
            anchors.verticalCenter: parent.verticalCenter
            visible: parent.text === "" && !parent.activeFocus
            text: root.placeholder
            color: Theme.textWeak
            font: root.font
        }
    }

    indicator: Rectangle {
        x: root.width - 19
        y: (root.height - height) / 2
        width: 8
        height: 8
        rotation: 45
        color: "transparent"
        border.width: 1.5
        border.color: Theme.textSecondary
    }

    delegate: ItemDelegate {
        id: option
        required property int index
        required property var modelData
        objectName: "comboOption" + index
        width: root.width
        height: root.itemHeight
        highlighted: root.highlightedIndex === index
        contentItem: Text {
            textFormat: Text.PlainText
            text: option.modelData
            color: Theme.text
            font.pixelSize: root.fontPx
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        background: Rectangle {
            color: option.highlighted ? Qt.rgba(53 / 255, 194 / 255, 1, 0.18) : "transparent"
        }
    }

    popup: Popup {
        y: root.height + 4
        width: root.width
        padding: 4
        implicitHeight: Math.min(contentItem.implicitHeight + 8, root.maxPopupHeight)
        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: root.popup.visible ? root.delegateModel : null
            currentIndex: root.highlightedIndex
            ScrollIndicator.vertical: ScrollIndicator {}
        }
        background: Rectangle {
            radius: 9
            color: "#2a4c7e"
            border.width: 1
            border.color: Theme.over(Qt.rgba(140 / 255, 190 / 255, 1, 0.35), Theme.cardSolid)
        }
    }
}
