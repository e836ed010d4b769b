// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import "."

// The module's twelve protection thresholds: read back, edited, written, or restored to the previous
// set. The form holds only its values; every report and every pack change reloads them from the model
// and discards edits not yet sent. Two columns on a narrow window; four on a wide one, which also puts
// the voltages, the temperatures and the rest on a row each.
Item {
    id: root
    // The form values by key, as the model gave them and the user edited them.
    property var vals: ({})
    // The values are the library's defaults, not what the module reported.
    property bool fromLib: true
    property bool confirmOpen: false
    property bool profileOpen: false
    readonly property bool wide: width > Theme.wideWidth
    // Read again when the language changes: the labels come in the window's language.
    readonly property var fields: {
        Lang.current
        return Bms.protection.protFields()
    }
    signal backRequested

    function reload() {
        // A loaded profile shows its thresholds here until it is written or dropped.
        if (Bms.profiles.paramProfilePending) {
            const values = Object.assign({}, Bms.profiles.paramProfileForm.protection)
            values.fromLib = false
            root.vals = values
            root.fromLib = false
            return
        }
        root.vals = Bms.protection.protValues()
        root.fromLib = root.vals.fromLib === true
    }
    // A changed value makes a new map, so that everything bound to `vals` hears of it.
    function setValue(key, value) {
        const copy = Object.assign({}, root.vals)
        copy[key] = value
        root.vals = copy
    }

    // Typing that has not been confirmed with Enter still counts as shown: taking the focus away finishes
    // the edit, or puts the value back when the validator does not accept the text.
    function finishEditing() { root.forceActiveFocus() }

    Component.onCompleted: reload()
    Connections {
        target: Bms.protection
        function onProtChanged() { root.reload() }
    }
    Connections {
        target: Bms.packConfig
        function onPackChanged() { root.reload() }
    }
    Connections {
        target: Bms.profiles
        function onParamProfileLoaded() { root.reload() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // Header.
        Item {
            Layout.fillWidth: true
            Layout.preferredHeight: 48
            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: Theme.pagePad
                anchors.rightMargin: Theme.pagePad
                spacing: 10

                Rectangle {
                    objectName: "safetyBack"
                    Layout.preferredWidth: 34
                    Layout.preferredHeight: 34
                    radius: 10
                    color: backArea.pressed ? Qt.rgba(53 / 255, 194 / 255, 1, 0.28)
                                            : Qt.rgba(110 / 255, 150 / 255, 205 / 255, 0.45)
                    border.width: 1
                    border.color: Theme.over(Qt.rgba(64 / 255, 140 / 255, 1, 0.4), Theme.cardSolid)
                    Text {
                        anchors.centerIn: parent
                        text: "‹"
                        color: Theme.blue
                        font.pixelSize: 24
                        font.bold: true
                    }
                    MouseArea {
                        id: backArea
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.backRequested()
                    }
                }
                Rectangle {
                    Layout.preferredWidth: 3
                    Layout.preferredHeight: 16
                    radius: 2
                    color: Theme.blue
                }
                TitleText {
                    id: safetyTitle
                    objectName: "safetyTitle"
                    text: qsTr("安全保护参数")
                }
                Item { Layout.fillWidth: true }
                Text {
                    // Gives way to a longer title on a narrow page.
                    Layout.preferredWidth: Math.min(implicitWidth, parent.width - 34 - 3 - safetyTitle.implicitWidth - 4 * 10)
                    elide: Text.ElideRight
                    text: "0x23 / 0x24 / 0x25"
                    color: Theme.textWeak
                    font.pixelSize: 12
                }
            }
        }

        // Where the values come from and the result of the last operation.
        CAppCard {
            objectName: "safetyStatusCard"
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pagePad
            Layout.rightMargin: Theme.pagePad
            Layout.preferredHeight: statusColumn.implicitHeight + 32

            Column {
                id: statusColumn
                width: parent.width
                spacing: 6
                Item {
                    width: parent.width
                    height: Math.max(originText.implicitHeight, backupText.implicitHeight)
                    Text {
                        id: originText
                        objectName: "valueOrigin"
                        textFormat: Text.PlainText
                        width: Math.min(implicitWidth, parent.width - backupText.implicitWidth - 8)
                        text: Bms.profiles.paramProfilePending ? qsTr("配置文件的值（待确认写入）")
                              : root.fromLib ? qsTr("模型库缺省值（未从模块读回）") : qsTr("模块当前生效值（0x24 已读回）")
                        color: Bms.profiles.paramProfilePending ? Theme.blue : root.fromLib ? Theme.amber : Theme.green
                        font.pixelSize: 13
                        font.bold: true
                        elide: Text.ElideRight
                    }
                    Text {
                        id: backupText
                        objectName: "backupState"
                        textFormat: Text.PlainText
                        anchors.right: parent.right
                        text: qsTr("设备备份 ") + (Bms.protection.protBackupAvail ? qsTr("可用") : qsTr("不可用"))
                        color: Bms.protection.protBackupAvail ? Theme.green : Theme.textWeak
                        font.pixelSize: 13
                    }
                }
                Text {
                    objectName: "protStatusText"
                    textFormat: Text.PlainText
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: Bms.protection.protStatus !== "" ? Bms.protection.protStatus : qsTr("点「读取」可拉取模块当前阈值；点「写入」下发新值")
                    color: Theme.textSecondary
                    font.pixelSize: 13
                }
            }
        }

        // The thresholds, in the order the module takes them.
        Flickable {
            id: gridArea
            objectName: "protGridArea"
            readonly property bool overflows: grid.height > height
            Layout.fillWidth: true
            Layout.fillHeight: true
            // No taller than the form, so the help and the buttons stay right under it on a tall page.
            Layout.maximumHeight: grid.height
            Layout.leftMargin: Theme.pagePad
            Layout.rightMargin: Theme.pagePad
            Layout.topMargin: 10
            clip: true
            contentWidth: width
            contentHeight: grid.height
            flickableDirection: Flickable.VerticalFlick
            boundsBehavior: Flickable.StopAtBounds
            // Shown for as long as rows are out of sight, not only while scrolling: a half-cut row at the
            // bottom is easily taken for the last one. With nothing to scroll it would only flash over
            // the right-hand fields as the page appears.
            ScrollBar.vertical: ScrollBar {
                policy: gridArea.overflows ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            }

            Grid {
                id: grid
                objectName: "protGrid"
                readonly property real cellWidth: (width - (columns - 1) * columnSpacing) / columns
                // Room for the scroll bar, which would otherwise lie over the right-hand fields.
                width: gridArea.width - (gridArea.overflows ? 12 : 0)
                columns: root.wide ? 4 : 2
                columnSpacing: 10
                rowSpacing: 8

                Repeater {
                    model: root.fields
                    delegate: ProtField {
                        required property var modelData
                        objectName: "protCell_" + modelData.key
                        width: grid.cellWidth
                        field: modelData
                        vals: root.vals
                        onCommitted: (key, value) => root.setValue(key, value)
                    }
                }
            }
        }

        Text {
            objectName: "rangeHelp"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 8
            wrapMode: Text.Wrap
            text: qsTr("范围：OV 2000–4500mV · UV 1500–3500mV · 温度 -40–120℃ · 均衡 1500–4500mV · OCC 1–300A · OCD 1–400A；过充恢复必须 < OV，过放恢复必须 > UV。写入后模块备份旧版、落盘 EEPROM 并重刷 AFE，约 1 秒后重启。")
            color: Theme.textWeak
            font.pixelSize: 12
        }

        // The buttons wrap to a second row in the narrowest window rather than run off its edge.
        Flow {
            Layout.fillWidth: true
            Layout.leftMargin: Theme.pagePad
            Layout.rightMargin: Theme.pagePad
            Layout.topMargin: 8
            Layout.bottomMargin: 10
            spacing: 8
            PageButton {
                objectName: "protRead"
                text: qsTr("读取")
                onTapped: Bms.protection.readProt()
            }
            // One parameter write at a time: the write buttons wait while one runs.
            PageButton {
                objectName: "protWrite"
                text: qsTr("写入配置")
                primary: true
                enabled: !Bms.writes.writing && !Bms.profiles.paramProfileApplying
                onTapped: {
                    root.finishEditing()
                    Bms.protection.writeProt(root.vals)
                }
            }
            PageButton {
                objectName: "protProfile"
                text: qsTr("配置文件")
                onTapped: {
                    root.finishEditing()
                    root.profileOpen = true
                }
            }
            PageButton {
                objectName: "protRestore"
                text: qsTr("恢复上一版")
                warn: true
                enabled: !Bms.writes.writing && !Bms.profiles.paramProfileApplying
                onTapped: {
                    root.finishEditing()
                    root.confirmOpen = true
                }
            }
        }

        Item { Layout.fillHeight: true }
    }

    // Restoring replaces what the module protects with, so it is asked once more.
    Rectangle {
        id: restoreLayer
        objectName: "restoreLayer"
        // Over the whole window, as every dialog: the scrim covers the header and the navigation too.
        parent: root.Window.window ? root.Window.window.contentItem : root
        anchors.fill: parent
        z: 100
        visible: root.confirmOpen
        color: Theme.scrim
        // Esc closes, Enter confirms, as in every dialog.
        onVisibleChanged: if (visible) forceActiveFocus()
        Keys.onEscapePressed: root.confirmOpen = false
        Keys.onReturnPressed: restoreConfirm.tapped()
        Keys.onEnterPressed: restoreConfirm.tapped()

        // Nothing below the layer takes a click, a wheel turn or a drag while it is up.
        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
        }

        Rectangle {
            objectName: "restoreDialog"
            anchors.centerIn: parent
            width: Math.min(root.width - 40, 460)
            height: dialogColumn.implicitHeight + 44
            radius: 16
            color: Theme.dialogFill
            border.width: 1
            border.color: Theme.over(Qt.rgba(1, 181 / 255, 71 / 255, 0.45), Theme.cardSolid)

            Column {
                id: dialogColumn
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                Text {
                    width: parent.width
                    text: qsTr("恢复上一版参数")
                    color: Theme.text
                    font.pixelSize: 20
                    font.bold: true
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "restoreText"
                    textFormat: Text.PlainText
                    width: parent.width
                    text: qsTr("将发 0x25 让设备回放闪存中的上一版参数并重启，期间数据会短暂中断。")
                          + (Bms.protection.protBackupAvail ? "" : qsTr("\n\n注意：设备未回报备份可用标志，可能回「不支持」。"))
                    color: Theme.textSecondary
                    font.pixelSize: 14
                    wrapMode: Text.Wrap
                    lineHeight: 1.4
                }
                Row {
                    anchors.right: parent.right
                    spacing: 8
                    PageButton {
                        objectName: "restoreCancel"
                        text: qsTr("取消")
                        onTapped: root.confirmOpen = false
                    }
                    PageButton {
                        id: restoreConfirm
                        objectName: "restoreConfirm"
                        text: qsTr("确认恢复")
                        warn: true
                        enabled: !Bms.writes.writing && !Bms.profiles.paramProfileApplying
                        onTapped: {
                            if (!enabled) return
                            root.confirmOpen = false
                            Bms.protection.restoreProt()
                        }
                    }
                }
            }
        }
    }

    // Saving and loading profiles; a loaded one goes on to the window's confirmation.
    Rectangle {
        objectName: "profilePanelLayer"
        anchors.fill: parent
        z: 100
        visible: root.profileOpen
        color: Qt.rgba(4 / 255, 12 / 255, 28 / 255, 0.72)

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            preventStealing: true
            onWheel: wheel => wheel.accepted = true
            onClicked: root.profileOpen = false
        }

        Rectangle {
            objectName: "profilePanelDialog"
            anchors.centerIn: parent
            width: Math.min(root.width - 40, 480)
            height: panelColumn.implicitHeight + 40
            radius: 16
            color: Theme.dialogFill
            border.width: 1
            border.color: Theme.over(Qt.rgba(53 / 255, 194 / 255, 1, 0.45), Theme.cardSolid)
            // Clicks inside the dialog stay in it.
            MouseArea { anchors.fill: parent }

            Column {
                id: panelColumn
                anchors.fill: parent
                anchors.margins: 20
                spacing: 12
                Item {
                    width: parent.width
                    height: 28
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("参数配置文件")
                        color: Theme.text
                        font.pixelSize: 20
                        font.bold: true
                    }
                    Text {
                        objectName: "profilePanelClose"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: "✕"
                        color: Theme.textSecondary
                        font.pixelSize: 20
                        MouseArea {
                            anchors.fill: parent
                            anchors.margins: -8
                            cursorShape: Qt.PointingHandCursor
                            onClicked: root.profileOpen = false
                        }
                    }
                }
                ParamProfilePanel {
                    objectName: "safetyProfilePanel"
                    width: parent.width
                    onLoaded: root.profileOpen = false
                }
            }
        }
    }
}
