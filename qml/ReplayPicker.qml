// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs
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
            anchors.right: browse.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            model: root.files
            // The file being replayed, else the newest, which is what the replay takes by itself.
            currentIndex: root.files.length === 0 ? -1 : Math.max(0, root.files.indexOf(Bms.capture.replayFile))
            placeholder: qsTr("暂无记录文件")
            fontPx: 13
            maxPopupHeight: 240
        }
        CpButton {
            id: browse
            objectName: "replayBrowse"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 64
            text: qsTr("浏览…")
            onClicked: replayDialog.choose()
        }
    }
    // A capture from anywhere (a colleague's, a copied one) plays at once, as "回放" does.
    FileChooser {
        id: replayDialog
        objectName: "replayDialog"
        title: qsTr("选择回放记录文件")
        fileMode: FileDialog.OpenFile
        folder: Desk.captureFolder
        nameFilters: [qsTr("记录文件 (*.kbcap)"), qsTr("所有文件 (*)")]
        acceptLabel: qsTr("回放")
        onChosen: (path) => {
            // One of our own captures by its name, so the list shows it as the one playing.
            const own = Desk.captureFolder + "/"
            const inOwn = path.startsWith(own) && path.indexOf("/", own.length) < 0
            Bms.capture.setReplayFile(inOwn ? path.substring(own.length) : path)
            Bms.link.setSrcMode("replay")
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
                Bms.link.setSrcMode("replay")
            }
        }
    }
}
