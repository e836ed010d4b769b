// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import "."

// The confirmation of a loaded profile, over the whole window: what the module holds and what the
// profile would write, field by field. Nothing reaches the module before "确认写入"; the writes then
// run through the forms' own checks and read-backs, and the dialog closes with the outcome.
Rectangle {
    id: root
    readonly property var info: Bms.profiles.paramProfileInfo
    readonly property var diff: Bms.profiles.paramProfileDiff
    readonly property bool comparable: Bms.profiles.paramProfileComparable
    readonly property bool moduleLink: Bms.link.srcMode === "serial" || Bms.link.srcMode === "ble"
    readonly property bool applying: Bms.profiles.paramProfileApplying
    readonly property bool packDiffers: diff.some(row => row.key.startsWith("pack."))
    readonly property bool protDiffers: diff.some(row => row.key.startsWith("protection."))

    objectName: "profileLayer"
    visible: Bms.profiles.paramProfilePending
    color: Theme.scrim
    // Esc cancels, Enter confirms, as in every dialog.
    focus: true
    Component.onCompleted: forceActiveFocus()
    Keys.onEscapePressed: if (!root.applying) Bms.profiles.cancelParamProfile()
    Keys.onReturnPressed: profileConfirm.tapped()
    Keys.onEnterPressed: profileConfirm.tapped()

    // Nothing below the layer takes a click, a wheel turn or a drag while it is up.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        preventStealing: true
        onWheel: wheel => wheel.accepted = true
    }

    Rectangle {
        objectName: "profileDialog"
        anchors.centerIn: parent
        width: Math.min(root.width - 32, 560)
        height: Math.min(root.height - 40, dialogColumn.implicitHeight + 40)
        radius: 16
        color: Theme.dialogFill
        border.width: 1
        border.color: Theme.over(Qt.rgba(53 / 255, 194 / 255, 1, 0.45), Theme.dialogFill)

        Column {
            id: dialogColumn
            anchors.fill: parent
            anchors.margins: 20
            spacing: 10

            Text {
                id: titleText
                width: parent.width
                text: qsTr("写入配置文件前请核对")
                color: Theme.text
                font.pixelSize: 20
                font.bold: true
                wrapMode: Text.Wrap
            }
            Text {
                id: infoText
                objectName: "profileInfo"
                textFormat: Text.PlainText
                width: parent.width
                text: (root.info.name || "") + qsTr(" · 保存于 ") + (root.info.savedAt || "—") + " · "
                      + (root.info.chemistry || "—") + (root.info.firmware ? " · " + root.info.firmware : "")
                color: Theme.textSecondary
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            Text {
                id: summaryText
                objectName: "profileSummary"
                textFormat: Text.PlainText
                width: parent.width
                text: Bms.link.srcMode === "sim" ? qsTr("模拟数据源下无模块可比较或写入；表单已显示配置文件的值。")
                      : !root.moduleLink ? qsTr("当前数据来源不能读写模块参数（需 USB 串口或 BLE）；表单已显示配置文件的值。")
                      : !root.comparable ? qsTr("正在读取模块当前参数（0x21 / 0x24）以比较…")
                      : root.diff.length === 0 ? qsTr("模块参数与配置文件一致，无需写入。")
                      : root.diff.length + qsTr(" 项与模块不同，确认后") + (root.packDiffers && root.protDiffers
                          ? qsTr("先写基础参数（0x20），再读回并写保护参数（0x23），每步回读核对：")
                          : root.packDiffers ? qsTr("写入基础参数（0x20）并回读核对（保护参数随后读回，不同则一并写入）：")
                          : qsTr("写入保护参数（0x23）并回读核对："))
                color: root.comparable && root.diff.length > 0 ? Theme.amber : Theme.textSecondary
                font.pixelSize: 14
                wrapMode: Text.Wrap
            }

            // Current → profile, one row per differing setting.
            Flickable {
                id: rows
                objectName: "profileDiffList"
                width: parent.width
                readonly property real rowsHeight: diffColumn.implicitHeight
                // The room the window leaves beside the texts and buttons, and no more than the rows need.
                readonly property real room: root.height - 40 - 40 - titleText.height - infoText.height
                                             - summaryText.height - buttons.height
                                             - (progressText.visible ? progressText.height + 10 : 0) - 4 * 10
                height: Math.min(rowsHeight, Math.max(64, room))
                visible: root.comparable && root.diff.length > 0
                clip: true
                contentHeight: rowsHeight
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: rows.rowsHeight > rows.height ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff }

                Column {
                    id: diffColumn
                    objectName: "profileDiffColumn"
                    width: rows.width - (rows.rowsHeight > rows.height ? 12 : 0)
                    spacing: 4
                    Repeater {
                        model: root.diff
                        delegate: Rectangle {
                            required property var modelData
                            required property int index
                            objectName: "profileDiff_" + modelData.key
                            width: diffColumn.width
                            height: 32
                            radius: 8
                            color: index % 2 === 0 ? Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.18) : "transparent"
                            Text {
                                id: fieldLabel
                                textFormat: Text.PlainText
                                anchors.left: parent.left
                                anchors.leftMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width * 0.42)
                                text: modelData.label
                                color: Theme.textSecondary
                                font.pixelSize: 14
                                elide: Text.ElideRight
                            }
                            Text {
                                objectName: "profileDiffValues"
                                textFormat: Text.PlainText
                                anchors.right: parent.right
                                anchors.rightMargin: 10
                                anchors.verticalCenter: parent.verticalCenter
                                width: Math.min(implicitWidth, parent.width - fieldLabel.width - 30)
                                horizontalAlignment: Text.AlignRight
                                text: modelData.current + "  →  " + modelData.profile
                                color: Theme.text
                                font.pixelSize: 14
                                font.bold: true
                                elide: Text.ElideLeft
                            }
                        }
                    }
                }
            }

            Text {
                id: progressText
                objectName: "profileProgress"
                textFormat: Text.PlainText
                width: parent.width
                visible: root.applying
                text: Bms.profiles.paramProfileStatus + (Bms.writes.writing ? "  " + Bms.writes.writeStage + Bms.writes.writeProgress + "%" : "")
                color: Theme.blue
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }

            Row {
                id: buttons
                anchors.right: parent.right
                spacing: 8
                PageButton {
                    objectName: "profileCancel"
                    text: qsTr("取消")
                    enabled: !root.applying
                    opacity: enabled ? 1 : 0.5
                    onTapped: if (enabled) Bms.profiles.cancelParamProfile()
                }
                PageButton {
                    id: profileConfirm
                    objectName: "profileConfirm"
                    text: !root.comparable ? qsTr("确认写入") : root.diff.length === 0 ? qsTr("完成")
                          : qsTr("确认写入（") + root.diff.length + qsTr(" 项）")
                    primary: true
                    enabled: root.comparable && !root.applying && !Bms.writes.writing
                    opacity: enabled ? 1 : 0.5
                    onTapped: if (enabled) Bms.profiles.applyParamProfile()
                }
            }
        }
    }
}
