// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The broker the MQTT source subscribes to. The fields hold what the user is typing; "应用" stores
// them in the model, which reconnects. A stored password is never read back: the field only says
// that one is kept.
Column {
    id: root
    // TLS as chosen in the form, shown before it is applied.
    property bool tlsOn: true

    spacing: 8

    function load() {
        host.text = Bms.link.mqttHost
        port.text = Bms.link.mqttPort > 0 ? String(Bms.link.mqttPort) : ""
        topic.text = Bms.link.mqttTopic
        user.text = Bms.link.mqttUser
        password.text = ""
        tlsOn = Bms.link.mqttTls
        // A long topic reads from its start, not scrolled to where the cursor was left.
        for (const field of [host, port, topic, user]) field.cursorPosition = 0
    }
    function apply() {
        // The password first: the reconnect that the broker settings cause then logs in with it.
        if (password.text !== "") Bms.link.setMqttPassword(password.text)
        password.text = ""
        Bms.link.setMqttBroker(host.text, parseInt(port.text, 10) || 0, topic.text, user.text, tlsOn)
        load()
    }

    Component.onCompleted: load()
    onVisibleChanged: if (visible) load()

    Rectangle {
        width: parent.width
        height: 1
        color: Qt.rgba(140 / 255, 190 / 255, 1, 0.18)
    }
    Text {
        text: qsTr("MQTT 服务器")
        color: Theme.text
        font.pixelSize: 14
        font.bold: true
    }

    LabeledField {
        width: parent.width
        label: qsTr("服务器")
        FormField {
            id: host
            objectName: "mqttHost"
            width: parent.width
            placeholderText: qsTr("例如 mqtt.example.com")
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhUrlCharactersOnly
        }
    }
    LabeledField {
        width: parent.width
        label: qsTr("端口")
        NumField {
            id: port
            objectName: "mqttPort"
            width: 104
            lo: 1
            hi: 65535
        }
    }
    LabeledField {
        width: parent.width
        label: qsTr("主题")
        FormField {
            id: topic
            objectName: "mqttTopic"
            width: parent.width
            inputMethodHints: Qt.ImhNoAutoUppercase
        }
    }
    LabeledField {
        width: parent.width
        label: qsTr("用户名")
        FormField {
            id: user
            objectName: "mqttUser"
            width: parent.width
            inputMethodHints: Qt.ImhNoAutoUppercase
        }
    }
    LabeledField {
        width: parent.width
        label: qsTr("密码")
        FormField {
            id: password
            objectName: "mqttPassword"
            width: parent.width - (forget.visible ? forget.width + 8 : 0)
            echoMode: TextInput.Password
            inputMethodHints: Qt.ImhNoAutoUppercase | Qt.ImhSensitiveData | Qt.ImhNoPredictiveText
            placeholderText: Bms.link.mqttPasswordSet ? qsTr("已保存") : qsTr("未设置")
        }
        CpButton {
            id: forget
            objectName: "mqttForgetPassword"
            anchors.right: parent.right
            implicitWidth: 64
            visible: Bms.link.mqttPasswordSet
            text: qsTr("清除")
            onClicked: Bms.link.setMqttPassword("")
        }
    }
    Text {
        objectName: "mqttVolatileNote"
        visible: !Bms.link.mqttPasswordPersistent
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("未找到系统凭据存储：密码只在本次运行期间保留，重启后需重新输入。")
        color: Theme.amber
        font.pixelSize: 12
    }

    LabeledField {
        width: parent.width
        label: qsTr("TLS 加密")
        CpSwitch {
            objectName: "mqttTls"
            anchors.verticalCenter: parent.verticalCenter
            on: root.tlsOn
            onToggled: root.tlsOn = !root.tlsOn
        }
        CpButton {
            objectName: "mqttApply"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("应用")
            onClicked: root.apply()
        }
    }
    Text {
        objectName: "mqttTlsWarning"
        visible: !root.tlsOn
        width: parent.width
        wrapMode: Text.Wrap
        text: qsTr("TLS 已关闭：连接将不加密，用户名、密码和数据会以明文传输，仅可用于可信的局域网。")
        color: Theme.amber
        font.pixelSize: 12
    }
}
