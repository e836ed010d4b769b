// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// Sampling interval, the two reminder switches and the window's language.
FormCard {
    id: root

    title: qsTr("采样与提醒")
    tag: "SETTINGS"

    FormRow {
        width: parent.width
        label: qsTr("数据采样间隔")
        Slider {
            id: slider
            objectName: "sampleSlider"
            anchors.verticalCenter: parent.verticalCenter
            width: 130
            height: 30
            from: 1
            to: 10
            stepSize: 1
            snapMode: Slider.SnapAlways
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                implicitWidth: 130
                implicitHeight: 6
                width: slider.availableWidth
                height: 6
                radius: 3
                color: Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.35)
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 3
                    color: Theme.blue
                }
            }
            handle: Rectangle {
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                implicitWidth: 20
                implicitHeight: 20
                width: 20
                height: 20
                radius: 10
                color: slider.pressed || slider.hovered ? "#7fd9ff" : Theme.blue
                border.width: 2
                border.color: "#0e2244"
                FocusRing {
                    target: slider
                    shown: slider.visualFocus
                    x: -slider.leftPadding - parent.x - 3
                    y: -3 - parent.y + slider.topPadding
                    width: slider.width + 6
                    height: slider.availableHeight + 6
                    targetRadius: 8
                }
            }
            // Only the user's own move writes the model; a change from the model moves the slider
            // through the connection below and writes nothing.
            onMoved: Bms.device.setSampleInterval(value)
            Component.onCompleted: value = Bms.device.sampleSec
            Connections {
                target: Bms.device
                function onMetaChanged() { slider.value = Bms.device.sampleSec }
            }
        }
        Text {
            objectName: "sampleValue"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            horizontalAlignment: Text.AlignRight
            text: Bms.device.sampleSec + " s"
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("异常推送提醒")
        CpSwitch {
            objectName: "pushSwitch"
            on: Bms.device.pushEnabled
            onToggled: Bms.device.setPushEnabled(!Bms.device.pushEnabled)
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("夜间静默 (23:00-7:00)")
        CpSwitch {
            objectName: "silentSwitch"
            on: Bms.device.silentEnabled
            onToggled: Bms.device.setSilentEnabled(!Bms.device.silentEnabled)
        }
    }
    // Each language under its own name, so a reader of either finds the way back.
    FormRow {
        objectName: "languageRow"
        width: parent.width
        label: qsTr("语言 / Language")
        Repeater {
            model: [{ key: "auto", name: qsTr("跟随系统") }, { key: "zh", name: "中文" }, { key: "en", name: "English" }]
            delegate: ChipBtn {
                required property var modelData
                objectName: "language_" + modelData.key
                anchors.verticalCenter: parent.verticalCenter
                text: modelData.name
                selected: Lang.choice === modelData.key
                onClicked: Lang.choice = modelData.key
            }
        }
    }
}
