// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// Everything configured rather than watched. Every value shown is the model's or the updater's;
// every action is one call. One column on a narrow window; three side by side on a wide one, so rows
// keep their labels and values close.
Flickable {
    id: root
    // Serial ports exist only on desktops.
    readonly property bool hasSerial: Qt.platform.os !== "android"
    readonly property bool wide: width > Theme.wideWidth
    signal advancedRequested

    clip: true
    contentWidth: width
    contentHeight: content.height + 24
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Item {
        id: content
        readonly property int columns: root.wide ? 3 : 1
        readonly property real gap: Theme.cardSpacing
        readonly property real columnWidth: (width - (columns - 1) * gap) / columns

        x: Theme.pagePad
        y: 12
        width: root.width - 2 * Theme.pagePad
        height: columns === 1 ? third.y + third.height : Math.max(first.height, second.height, third.height)

        // Cards in their reading order: first, then second, then third when stacked.
        Column {
            id: first
            width: content.columnWidth
            spacing: content.gap

            // 1. Progress of a parameter write while one runs, then how it ended (until the next write
            // or source switch): green only on a read-back that matches.
            CAppCard {
                id: writeCard
                objectName: "writeProgressCard"
                readonly property color barColor: Bms.writes.writing ? Theme.blue
                                                  : Bms.writes.writeOutcome === "confirmed" ? Theme.green : Theme.amber
                visible: Bms.writes.writing || Bms.writes.writeOutcome !== ""
                width: parent.width
                height: 78
                Column {
                    width: parent.width
                    spacing: 8
                    Item {
                        width: parent.width
                        height: 22
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("参数刷写")
                            color: Theme.text
                            font.pixelSize: 16
                            font.bold: true
                        }
                        Text {
                            textFormat: Text.PlainText
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            text: Bms.writes.writeProgress + "%"
                            color: writeCard.barColor
                            font.pixelSize: 17
                            font.bold: true
                        }
                    }
                    Rectangle {
                        width: parent.width
                        height: 10
                        radius: 5
                        color: Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.25)
                        Rectangle {
                            height: parent.height
                            radius: 5
                            width: parent.width * Math.max(0, Math.min(100, Bms.writes.writeProgress)) / 100
                            color: writeCard.barColor
                            Behavior on width { NumberAnimation { duration: 260; easing.type: Easing.OutCubic } }
                        }
                    }
                    Text {
                        objectName: "writeStageText"
                        width: parent.width
                        text: Bms.writes.writeStage
                        textFormat: Text.PlainText
                        color: Bms.writes.writing || Bms.writes.writeOutcome === "confirmed" ? Theme.textWeak : Theme.amber
                        font.pixelSize: 13
                        wrapMode: Text.Wrap
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
            }

            SourceCard { objectName: "sourceCard"; width: parent.width; hasSerial: root.hasSerial }
            PackConfigCard { objectName: "packCard"; width: parent.width }
        }

        Column {
            id: second
            x: content.columns === 1 ? 0 : content.columnWidth + content.gap
            y: content.columns === 1 ? first.height + content.gap : 0
            width: content.columnWidth
            spacing: content.gap

            FormCard {
                objectName: "advancedCard"
                width: parent.width
                title: qsTr("高级设置")
                accent: Theme.green
                Text {
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("运行控制（充电管 / 放电管 / GCD / 均衡）+ 安全保护参数配置。")
                    color: Theme.textWeak
                    font.pixelSize: 12
                }
                FormRow {
                    width: parent.width
                    label: qsTr("运行控制 / 安全保护参数")
                    labelItem.font.pixelSize: 13
                    CpButton {
                        objectName: "advancedEnter"
                        text: qsTr("进入")
                        onClicked: root.advancedRequested()
                    }
                }
            }
            ProfileCard { objectName: "profileCard"; width: parent.width }
            StorageCard { objectName: "storageCard"; width: parent.width }
            DeviceInfoCard { objectName: "deviceCard"; width: parent.width }
        }

        Column {
            id: third
            x: content.columns === 1 ? 0 : 2 * (content.columnWidth + content.gap)
            y: content.columns === 1 ? second.y + second.height + content.gap : 0
            width: content.columnWidth
            spacing: content.gap

            SamplingCard { objectName: "samplingCard"; width: parent.width }
            GatewayCard { objectName: "gatewayCard"; width: parent.width }

            CAppCard {
                width: parent.width
                height: about.implicitHeight + 32
                Column {
                    id: about
                    width: parent.width
                    spacing: 6
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: qsTr("BMS 实时监测 · v") + Bms.device.appVersion
                        color: Theme.textSecondary
                        font.pixelSize: 13
                        font.letterSpacing: 1
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: qsTr("通讯协议 ") + Bms.device.protoDesc + qsTr(" · BLE 说明 6.3")
                        color: Theme.textWeak
                        font.pixelSize: 12
                    }
                }
            }

            FormCard {
                objectName: "contactCard"
                width: parent.width
                title: qsTr("联系方式")
                tag: "CONTACT"
                Repeater {
                    model: ContactInfo.rows
                    delegate: ContactRow {
                        required property var modelData
                        width: parent.width
                        label: modelData.label
                        value: modelData.value
                        link: modelData.link
                    }
                }
            }

            CAppCard {
                objectName: "brandFooter"
                width: parent.width
                height: 138
                Column {
                    anchors.centerIn: parent
                    spacing: 8
                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: 184
                        height: 56
                        fillMode: Image.PreserveAspectFit
                        sourceSize.width: 640
                        sourceSize.height: 224
                        source: "qrc:/assets/logo-word-dark.png"
                        smooth: true
                    }
                    Text {
                        textFormat: Text.PlainText
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: ContactInfo.slogan
                        color: Theme.text
                        font.pixelSize: 22
                        font.bold: true
                        font.letterSpacing: 2
                    }
                }
            }
        }
    }
}
