// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The replay source's choices: which capture file (newest first) and how fast. "回放" plays the chosen
// file from its start; a speed applies at once, to a replay in progress too.
Column {
    id: root
    // The capture files as last read; read again by "刷新", when the picker appears and when a capture
    // ends (a new file to choose).
    property var files: Bms.capture.captureFiles()
    readonly property var speeds: [
        { text: "1×", value: 1 },
        { text: "10×", value: 10 },
        { text: qsTr("极速"), value: 0 }
    ]
    readonly property bool capturing: Bms.capture.capturing

    spacing: 8

    function reload() { files = Bms.capture.captureFiles() }
    onVisibleChanged: if (visible) reload()
    onCapturingChanged: if (!capturing) reload()

    Item {
        width: parent.width
        height: 36
        Text {
            id: fileLabel
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("文件")
            color: Theme.textSecondary
            font.pixelSize: 14
        }
        StyledCombo {
            id: fileCombo
            objectName: "replayCombo"
            anchors.left: fileLabel.right
            anchors.leftMargin: 8
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            model: root.files
            // The file being replayed, else the newest, which is what the replay takes by itself.
            currentIndex: root.files.length === 0 ? -1 : Math.max(0, root.files.indexOf(Bms.capture.replayFile))
            placeholder: qsTr("暂无记录文件")
            fontPx: 13
            maxPopupHeight: 240
        }
    }

    Item {
        width: parent.width
        height: 36
        Text {
            id: speedLabel
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("速度")
            color: Theme.textSecondary
            font.pixelSize: 14
        }
        Row {
            anchors.left: speedLabel.right
            anchors.leftMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Repeater {
                model: root.speeds
                ChipBtn {
                    required property var modelData
                    objectName: "replaySpeed_" + modelData.value
                    text: modelData.text
                    selected: Bms.capture.replaySpeed === modelData.value
                    onClicked: Bms.capture.setReplaySpeed(modelData.value)
                }
            }
        }
        CpButton {
            id: refresh
            objectName: "replayRefresh"
            anchors.right: play.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 64
            text: qsTr("刷新")
            onClicked: root.reload()
        }
        CpButton {
            id: play
            objectName: "replayPlay"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 64
            text: qsTr("回放")
            enabled: fileCombo.currentIndex >= 0
            onClicked: {
                Bms.capture.setReplayFile(fileCombo.currentText)
                Bms.setSrcMode("replay")
            }
        }
    }
}
