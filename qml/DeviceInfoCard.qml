// SPDX-License-Identifier: MIT
import QtQuick
import "."

// What the device is, and the application's own update check.
FormCard {
    id: root

    title: qsTr("设备信息")
    tag: "DEVICE"

    KvRow { width: parent.width; label: qsTr("设备型号"); value: Bms.device.devModel }
    KvRow { width: parent.width; label: qsTr("序列号"); value: Bms.device.devSn }
    FormRow {
        width: parent.width
        label: qsTr("固件版本")
        Text {
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: Bms.device.devFw
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
        CpButton {
            objectName: "updateButton"
            implicitWidth: Math.max(104, contentItem.implicitWidth + 24)
            enabled: !Upd.busy
            opacity: enabled ? 1 : 0.55
            text: Upd.busy ? qsTr("更新中…") : qsTr("检查更新")
            onClicked: Upd.check()
        }
        CpButton {
            objectName: "updateCancel"
            visible: Upd.busy
            implicitWidth: 64
            text: qsTr("取消")
            onClicked: Upd.cancel()
        }
    }
    Item {
        width: parent.width
        height: Math.max(updateStatus.implicitHeight, updateVersion.visible ? updateVersion.implicitHeight : 0)
        Text {
            id: updateStatus
            objectName: "updateStatus"
            textFormat: Text.PlainText
            anchors.left: parent.left
            anchors.right: updateVersion.visible ? updateVersion.left : parent.right
            anchors.rightMargin: updateVersion.visible ? 8 : 0
            wrapMode: Text.Wrap
            lineHeight: 1.35
            text: Upd.state !== "" ? Upd.state
                                   : qsTr("APP 版本 v") + Upd.currentVersion + qsTr("（有新版本时点右上角检查更新）")
            color: Upd.level === 1 ? Theme.green : Upd.level === 2 ? Theme.amber
                                                : Upd.level === 3 ? Theme.red : Theme.textWeak
            font.pixelSize: 12
        }
        Text {
            id: updateVersion
            objectName: "updateVersion"
            textFormat: Text.PlainText
            anchors.right: parent.right
            anchors.top: parent.top
            visible: Upd.state !== "" && Upd.progress < 0
            text: "APP v" + Upd.currentVersion
            color: Theme.blue
            font.pixelSize: 12
            font.bold: true
        }
    }
    Rectangle {
        objectName: "updateBar"
        visible: Upd.progress >= 0
        width: parent.width
        height: 8
        radius: 4
        color: Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.25)
        Rectangle {
            objectName: "updateFill"
            height: parent.height
            radius: 4
            width: parent.width * Math.max(0, Math.min(100, Upd.progress)) / 100
            Behavior on width { NumberAnimation { duration: 120 } }
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: "#35c2ff" }
                GradientStop { position: 1.0; color: "#34e08a" }
            }
        }
    }
    KvRow { width: parent.width; label: qsTr("通讯方式"); value: "BLE 5.2 / CAN 2.0B" }
    KvRow {
        objectName: "batterySpec"
        width: parent.width
        label: qsTr("电池规格")
        value: !Bms.packConfig.packReported ? qsTr("—（未读取）")
                                 : Bms.packConfig.packSeries + "S" + Bms.packConfig.packParallel + "P / "
                                   + (Bms.packConfig.packCapMah / 1000).toFixed(1) + " Ah"
    }
    KvRow { width: parent.width; label: qsTr("化学体系"); value: Bms.packConfig.packChemLabel }
}
