// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The gateway: publishes the module the window reads (serial or Bluetooth LE) to the MQTT source's
// broker, optionally with Home Assistant discovery. The broker form is the MQTT source's own, opened
// here on request; the fields below hold what the user is typing until "应用".
FormCard {
    id: root

    readonly property var gw: Bms.gateway

    title: qsTr("发布到 MQTT（网关）")
    tag: "GATEWAY"
    accent: Theme.violet

    function load() {
        prefix.text = gw.prefix
        deviceId.text = gw.deviceId
        discovery.on = gw.discovery
    }
    Component.onCompleted: load()

    Text {
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: qsTr("串口或蓝牙数据源在线时，把实时数据发布到 MQTT 服务器，供其他监控端、看板和 Home Assistant 订阅。")
        color: Theme.textWeak
        font.pixelSize: 12
    }
    FormRow {
        width: parent.width
        label: qsTr("启用网关")
        CpSwitch {
            objectName: "gatewaySwitch"
            on: root.gw.enabled
            onToggled: root.gw.setEnabled(!root.gw.enabled)
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("服务器")
        Text {
            objectName: "gatewayBroker"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: Bms.link.mqttHost === "" ? qsTr("未设置") : Bms.link.mqttHost + ":" + Bms.link.mqttPort + (Bms.link.mqttTls ? qsTr("（TLS）") : qsTr("（未加密）"))
            color: Bms.link.mqttHost === "" || !Bms.link.mqttTls ? Theme.amber : Theme.text
            font.pixelSize: 13
        }
        CpButton {
            objectName: "gatewayBrokerEdit"
            anchors.verticalCenter: parent.verticalCenter
            text: brokerForm.active ? qsTr("收起") : qsTr("设置")
            onClicked: brokerForm.active = !brokerForm.active
        }
    }
    // The MQTT source's form, made only while open so that its fields exist once on the page.
    Loader {
        id: brokerForm
        width: parent.width
        active: false
        sourceComponent: MqttBrokerForm { width: brokerForm.width }
    }
    LabeledField {
        width: parent.width
        label: qsTr("主题前缀")
        FormField {
            id: prefix
            objectName: "gatewayPrefix"
            width: parent.width
            inputMethodHints: Qt.ImhNoAutoUppercase
        }
    }
    LabeledField {
        width: parent.width
        label: qsTr("设备标识")
        FormField {
            id: deviceId
            objectName: "gatewayId"
            width: parent.width
            placeholderText: root.gw.moduleId + qsTr("（自动）")
            inputMethodHints: Qt.ImhNoAutoUppercase
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("Home Assistant 自动发现")
        CpSwitch {
            id: discovery
            objectName: "gatewayDiscovery"
            onToggled: on = !on
        }
        CpButton {
            objectName: "gatewayApply"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("应用")
            onClicked: {
                root.gw.setOptions(prefix.text, discovery.on, deviceId.text)
                root.load()
            }
        }
    }
    Text {
        objectName: "gatewayState"
        width: parent.width
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: root.gw.stateText
        color: root.gw.running && root.gw.available ? Theme.green : Theme.textSecondary
        font.pixelSize: 13
    }
    Text {
        objectName: "gatewayTopic"
        visible: root.gw.enabled
        width: parent.width
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        textFormat: Text.PlainText
        text: qsTr("主题：") + root.gw.dataTopic
        color: Theme.textWeak
        font.pixelSize: 12
    }
    FormRow {
        width: parent.width
        label: qsTr("停用并从 Home Assistant 移除")
        CpButton {
            objectName: "gatewayRemove"
            enabled: root.gw.running
            text: qsTr("移除")
            onClicked: root.gw.removeDiscovery()
        }
    }
}
