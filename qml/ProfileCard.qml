// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// The local profile: an ID and a name that tell devices apart on this computer.
FormCard {
    id: root

    title: qsTr("用户档案")
    tag: qsTr("本机")

    KvRow { objectName: "profileUidRow"; width: parent.width; label: qsTr("档案 ID"); value: Bms.device.profileUid }
    FormRow {
        width: parent.width
        label: qsTr("设备别名")
        Text {
            objectName: "aliasText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: Bms.device.deviceAlias
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
        CpButton {
            objectName: "aliasEdit"
            implicitWidth: 54
            text: qsTr("编辑")
            onClicked: aliasDialog.open()
        }
    }
    Text {
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("以上仅存于本机，用于区分设备；容量/串数等规格一律取上卡模块上报值。")
        color: Theme.textWeak
        font.pixelSize: 12
    }

    Popup {
        id: aliasDialog
        objectName: "aliasDialog"
        parent: Overlay.overlay
        modal: true
        dim: true
        // The same scrim and box as every dialog; Esc closes, Enter (in the field) saves.
        focus: true
        closePolicy: Popup.CloseOnEscape
        Overlay.modal: Rectangle { color: Theme.scrim }
        anchors.centerIn: parent
        width: Math.min(460, Math.max(340, (parent ? parent.width : 400) - 60))
        padding: 18
        onOpened: {
            aliasField.text = Bms.device.deviceAlias
            aliasField.forceActiveFocus()
        }
        background: Rectangle {
            radius: 16
            color: Theme.dialogFill
            border.width: 1
            border.color: Theme.over(Qt.rgba(53 / 255, 194 / 255, 1, 0.45), Theme.dialogFill)
        }
        contentItem: Column {
            spacing: 14
            Text {
                text: qsTr("设备别名")
                color: Theme.text
                font.pixelSize: 17
                font.bold: true
            }
            FormField {
                id: aliasField
                objectName: "aliasField"
                width: parent.width
                placeholderText: qsTr("例如：1号储能柜 / 主电池组")
                onAccepted: aliasSave.clicked()
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                CpButton { objectName: "aliasCancel"; text: qsTr("取消"); onClicked: aliasDialog.close() }
                CpButton {
                    id: aliasSave
                    objectName: "aliasSave"
                    text: qsTr("保存")
                    onClicked: {
                        Bms.device.saveAlias(aliasField.text)
                        aliasDialog.close()
                    }
                }
            }
        }
    }
}
