// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// Run control of the module's outputs and the way into its protection parameters. One column on a
// narrow window; on a wide one the two cards stand side by side so neither stretches across the window.
Flickable {
    id: root
    readonly property bool wide: width > Theme.wideWidth
    // Outputs answer clicks only in manual mode and with a module behind the data.
    readonly property bool outputsLive: Bms.run.ctrlMode === 1 && Bms.link.srcMode !== "sim"
    signal backRequested
    signal safetyRequested

    clip: true
    contentWidth: width
    contentHeight: content.height + 24
    flickableDirection: Flickable.VerticalFlick
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}

    Item {
        id: content
        readonly property real gap: Theme.cardSpacing
        readonly property real cardWidth: root.wide ? (width - gap) / 2 : width

        x: Theme.pagePad
        y: 12
        width: root.width - 2 * Theme.pagePad
        height: root.wide ? header.height + gap + Math.max(runCard.height, protCard.height)
                          : protCard.y + protCard.height

        Row {
            id: header
            width: parent.width
            height: 34
            spacing: 8

            Rectangle {
                objectName: "advancedBack"
                width: 34
                height: 34
                radius: 10
                color: Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.18)
                Text {
                    anchors.centerIn: parent
                    text: "‹"
                    color: Theme.textSecondary
                    font.pixelSize: 24
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: root.backRequested()
                }
            }
            Text {
                objectName: "advancedTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("高级设置")
                color: Theme.text
                font.pixelSize: 19
                font.bold: true
                font.letterSpacing: 1
            }
        }

        CAppCard {
            id: runCard
            objectName: "runControlCard"
            y: header.height + content.gap
            width: content.cardWidth
            height: runColumn.implicitHeight + 28

            Column {
                id: runColumn
                width: parent.width
                spacing: 8

                CardHd {
                    width: parent.width
                    height: Math.max(implicitHeight, 22)
                    title: qsTr("运行控制")
                    tag: "0x14"
                    accent: Theme.green
                    tagSpacing: 2
                }
                Row {
                    width: parent.width
                    spacing: 8
                    ModeButton {
                        objectName: "modeManual"
                        width: (parent.width - parent.spacing) / 2
                        text: qsTr("人工")
                        selected: Bms.run.ctrlMode === 1
                        onClicked: Bms.run.setControlMode(true)
                    }
                    ModeButton {
                        objectName: "modeAuto"
                        width: (parent.width - parent.spacing) / 2
                        text: qsTr("自主（芯片接管）")
                        selected: Bms.run.ctrlMode === 0
                        onClicked: Bms.run.setControlMode(false)
                    }
                }
                Grid {
                    width: parent.width
                    columns: 2
                    spacing: 8
                    Repeater {
                        model: [
                            { label: qsTr("充电管"), which: 0 },
                            { label: qsTr("放电管"), which: 1 },
                            { label: "GCD", which: 2 },
                            { label: qsTr("均衡"), which: 3 }
                        ]
                        delegate: OutputToggle {
                            required property var modelData
                            objectName: "output" + modelData.which
                            width: (runColumn.width - 8) / 2
                            label: modelData.label
                            which: modelData.which
                            active: [Bms.pack.chgMos, Bms.pack.disMos, Bms.pack.gcd, Bms.pack.balancing][which]
                            interactive: root.outputsLive
                            // Always the inverse of what the module reports: after a lost or refused
                            // command the next click still moves the output the way the user sees.
                            // Cutting the charge or discharge path is asked once more first.
                            onClicked: {
                                if (active && which <= 1)
                                    cutConfirm.ask(which)
                                else
                                    Bms.run.setOutput(which, !active)
                            }
                        }
                    }
                }
                Text {
                    objectName: "ctrlStatusText"
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: Bms.run.ctrlStatus !== "" ? Bms.run.ctrlStatus : qsTr("默认自主；切到人工后点按钮即可开关。")
                    color: Theme.textWeak
                    font.pixelSize: 12
                }
                Text {
                    objectName: "ctrlHelpText"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: qsTr("方块=模块真实状态（绿=开 / 灰=关），人工或自主都一样。人工模式点击=下发取反命令；自主模式只读，全部交 BQ76952 保护逻辑控制。")
                    color: Theme.textWeak
                    font.pixelSize: 12
                }
            }
        }

        FormCard {
            id: protCard
            objectName: "protEntryCard"
            x: root.wide ? content.cardWidth + content.gap : 0
            y: root.wide ? runCard.y : runCard.y + runCard.height + content.gap
            width: content.cardWidth
            title: qsTr("安全保护参数")
            tag: "SAFETY"
            accent: Theme.blue

            FormRow {
                width: parent.width
                label: qsTr("参数来源")
                Text {
                    objectName: "protSourceText"
                    textFormat: Text.PlainText
                    text: !Bms.protection.protReported ? qsTr("未读回（显示模型库缺省）")
                                            : Bms.protection.protSource === 1 ? qsTr("用户自定义") : qsTr("模型库默认")
                    color: !Bms.protection.protReported ? Theme.amber : Bms.protection.protSource === 1 ? Theme.blue : Theme.text
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            FormRow {
                width: parent.width
                label: qsTr("设备备份（0x25）")
                Text {
                    objectName: "protBackupText"
                    textFormat: Text.PlainText
                    text: Bms.protection.protBackupAvail ? qsTr("可恢复上一版") : qsTr("不可用")
                    color: Bms.protection.protBackupAvail ? Theme.green : Theme.textWeak
                    font.pixelSize: 14
                    font.bold: true
                }
            }
            FormRow {
                width: parent.width
                label: qsTr("过充 / 过放 / 温度 / 均衡 / 电流上限")
                labelItem.font.pixelSize: 13
                labelItem.color: Theme.textWeak
                CpButton {
                    objectName: "openSafety"
                    text: qsTr("打开配置")
                    onClicked: root.safetyRequested()
                }
            }
        }
    }

    // Switching the charge or discharge MOSFET off cuts power where the pack is working: asked once more.
    Popup {
        id: cutConfirm
        objectName: "cutConfirm"
        property int which: 0
        function ask(output) {
            which = output
            open()
        }
        parent: Overlay.overlay
        anchors.centerIn: parent
        width: Math.min((parent ? parent.width : 460) - 40, 460)
        modal: true
        dim: true
        // Takes the keyboard while open, so Esc closes it.
        focus: true
        closePolicy: Popup.CloseOnEscape
        padding: 20
        Overlay.modal: Rectangle { color: Theme.scrim }
        background: Rectangle {
            radius: 16
            color: Theme.dialogFill
            border.width: 1
            border.color: Theme.over(Qt.rgba(1, 181 / 255, 71 / 255, 0.45), Theme.cardSolid)
        }
        contentItem: Column {
            spacing: 12
            Text {
                textFormat: Text.PlainText
                width: parent.width
                text: cutConfirm.which === 1 ? qsTr("断开放电管") : qsTr("断开充电管")
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
            }
            Text {
                objectName: "cutConfirmText"
                textFormat: Text.PlainText
                width: parent.width
                text: cutConfirm.which === 1 ? qsTr("断开放电管将切断负载供电，确定？")
                                             : qsTr("断开充电管将停止对电池组充电，确定？")
                color: Theme.textSecondary
                font.pixelSize: 14
                wrapMode: Text.Wrap
                lineHeight: 1.4
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                PageButton {
                    objectName: "cutCancel"
                    text: qsTr("取消")
                    onTapped: cutConfirm.close()
                }
                PageButton {
                    objectName: "cutConfirmButton"
                    text: qsTr("确认断开")
                    warn: true
                    onTapped: {
                        cutConfirm.close()
                        Bms.run.setOutput(cutConfirm.which, false)
                    }
                }
            }
        }
    }
}
