// SPDX-License-Identifier: MIT
import QtQuick
import "."

// Where the data comes from: one lit source row, the serial port picker, the broker form, the replay's
// file and speed, the capture switch of a link source, and the status.
FormCard {
    id: root
    // Serial ports exist only on desktops.
    property bool hasSerial: true
    // The port list as last read; reread by "刷新".
    property var ports: Bms.link.serialPorts()

    title: qsTr("数据来源")
    tag: "DATA SOURCE"
    spacing: 8

    SrcRow { objectName: "srcRow_sim"; width: parent.width; mode: "sim"; label: qsTr("模拟数据（内置演示）") }
    SrcRow { objectName: "srcRow_ble"; width: parent.width; mode: "ble"; label: qsTr("蓝牙 BLE 直连下位机") }
    SrcRow { objectName: "srcRow_mqtt"; width: parent.width; mode: "mqtt"; label: qsTr("WiFi · MQTT 订阅（wss）") }
    SrcRow {
        objectName: "srcRow_serial"
        visible: root.hasSerial
        width: parent.width
        mode: "serial"
        label: qsTr("USB 串口 · Modbus-RTU")
    }
    SrcRow { objectName: "srcRow_replay"; width: parent.width; mode: "replay"; label: qsTr("回放记录文件") }

    Item {
        objectName: "serialPicker"
        visible: root.hasSerial && Bms.link.srcMode === "serial"
        width: parent.width
        height: 36
        Text {
            id: portLabel
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("串口")
            color: Theme.textSecondary
            font.pixelSize: 14
        }
        // Editable, because a port the system does not list (an adapter's fixed link, a
        // pseudo-terminal) can still be typed in.
        StyledCombo {
            id: portCombo
            objectName: "portCombo"
            anchors.left: portLabel.right
            anchors.leftMargin: 8
            anchors.right: refresh.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            editable: true
            model: root.ports
            maxPopupHeight: 240
            // The port of the last run, listed or not, so "应用" after a failed reconnection at start
            // opens that one again.
            Component.onCompleted: {
                var i = find(Bms.link.serialPort)
                if (i >= 0)
                    currentIndex = i
                else if (Bms.link.serialPort !== "")
                    editText = Bms.link.serialPort
            }
        }
        CpButton {
            id: refresh
            objectName: "portRefresh"
            anchors.right: apply.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 64
            text: qsTr("刷新")
            onClicked: root.ports = Bms.link.serialPorts()
        }
        CpButton {
            id: apply
            objectName: "portApply"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            implicitWidth: 64
            text: qsTr("应用")
            // The port first: switching without a name would try to open nothing and show an error.
            onClicked: {
                var name = portCombo.editText.trim()
                if (name === "") return
                Bms.link.setSerialPort(name)
                Bms.link.setSrcMode("serial")
            }
        }
    }

    ReplayPicker {
        objectName: "replayPicker"
        visible: Bms.link.srcMode === "replay"
        width: parent.width
    }

    Text {
        objectName: "portDiagnosis"
        textFormat: Text.PlainText
        visible: root.hasSerial
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("检测到 ") + root.ports.length + qsTr(" 个串口")
              + (root.ports.length === 0 ? qsTr("（未检测到：请确认下位机已上电、USB 数据线连接、驱动已安装）") : "")
        color: root.ports.length === 0 ? Theme.amber : Theme.textWeak
        font.pixelSize: 12
    }

    MqttBrokerForm {
        objectName: "mqttForm"
        visible: Bms.link.srcMode === "mqtt"
        width: parent.width
    }

    CaptureSwitch {
        objectName: "captureRow"
        visible: Bms.link.srcMode === "serial" || Bms.link.srcMode === "ble" || Bms.link.srcMode === "mqtt"
        width: parent.width
    }

    FormRow {
        width: parent.width
        label: qsTr("连接状态")
        Text {
            objectName: "commStatusText"
            textFormat: Text.PlainText
            width: Math.min(implicitWidth, root.width - 110)
            horizontalAlignment: Text.AlignRight
            text: Bms.link.commStatus
            color: Theme.blue
            font.pixelSize: 14
            elide: Text.ElideRight
        }
    }
}
