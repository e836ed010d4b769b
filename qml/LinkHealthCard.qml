// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The current link's health for a technician at the pack: what arrived, what was thrown away and how
// fresh the data is, refreshed once a second. Only the figures of the active kind of link are shown.
CAppCard {
    id: root
    property bool wide: false
    readonly property var h: Bms.link.linkHealth
    readonly property string src: Bms.link.srcMode

    height: column.height + 32

    function count(key) {
        var v = root.h[key]
        if (v === undefined) return "0"
        // Thousands grouped, so a byte count stays readable at a glance.
        var digits = String(Math.round(Number(v)))
        var out = ""
        for (var i = 0; i < digits.length; ++i) {
            if (i > 0 && (digits.length - i) % 3 === 0) out += ","
            out += digits[i]
        }
        return out
    }
    function ageText() {
        var age = root.h.sampleAge
        if (age === undefined || age < 0) return "—"
        return age < 1 ? qsTr("刚刚") : Math.floor(age) + qsTr(" 秒前")
    }
    readonly property var tiles: {
        var t = [
            { key: "bytes", label: qsTr("接收字节"), value: count("bytes"), warn: false },
            { key: "frames", label: src === "mqtt" ? qsTr("有效消息") : qsTr("有效帧"),
              value: src === "mqtt" ? count("mqttOk") : count("frames"), warn: false },
        ]
        if (src === "mqtt") {
            t.push({ key: "mqttDropped", label: qsTr("丢弃消息"), value: count("mqttDropped"), warn: (root.h.mqttDropped || 0) > 0 })
        } else {
            t.push({ key: "crcFailures", label: qsTr("CRC 失败"), value: count("crcFailures"), warn: (root.h.crcFailures || 0) > 0 })
            t.push({ key: "discarded", label: qsTr("丢弃字节"), value: count("discarded"), warn: (root.h.discarded || 0) > 0 })
        }
        if (src === "serial") {
            t.push({ key: "modbusOk", label: qsTr("Modbus 应答"), value: count("modbusOk"), warn: false })
            t.push({ key: "modbusRejected", label: qsTr("Modbus 拒收"), value: count("modbusRejected"), warn: (root.h.modbusRejected || 0) > 0 })
        }
        if (src === "ble")
            t.push({ key: "bleReconnects", label: qsTr("BLE 重连"), value: count("bleReconnects"), warn: (root.h.bleReconnects || 0) > 0 })
        t.push({ key: "sampleAge", label: qsTr("最新数据"), value: ageText(), warn: Bms.link.stale })
        t.push({ key: "perSecond", label: qsTr("每秒"), value: Number(root.h.perSecond || 0).toFixed(1), warn: false })
        return t
    }

    Column {
        id: column
        width: parent.width
        spacing: 12

        CardHd {
            width: parent.width
            height: Math.max(implicitHeight, 22)
            title: qsTr("链路健康")
            tag: qsTr("本次连接累计")
            accent: Theme.blue
        }

        Grid {
            id: grid
            width: parent.width
            columns: root.wide ? 4 : 2
            columnSpacing: 10
            rowSpacing: 10
            readonly property real tileWidth: (width - (columns - 1) * columnSpacing) / columns

            Repeater {
                model: root.tiles
                delegate: Rectangle {
                    required property var modelData
                    objectName: "health_" + modelData.key
                    width: grid.tileWidth
                    height: 58
                    radius: 12
                    color: Theme.over(Theme.tileFill, Theme.cardSolid)
                    border.color: Theme.over(modelData.warn ? Qt.rgba(1, 181 / 255, 71 / 255, 0.55) : Theme.cardBorder, Theme.cardSolid)
                    border.width: 1
                    Column {
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.leftMargin: 12
                        anchors.rightMargin: 12
                        spacing: 2
                        Text {
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.label
                            color: Theme.textSecondary
                            font.pixelSize: 12
                            elide: Text.ElideRight
                        }
                        Text {
                            objectName: "healthValue"
                            textFormat: Text.PlainText
                            width: parent.width
                            text: modelData.value
                            color: modelData.warn ? Theme.amber : Theme.text
                            font.pixelSize: 17
                            font.bold: true
                            elide: Text.ElideRight
                        }
                    }
                }
            }
        }
    }
}
