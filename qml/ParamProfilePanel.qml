// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs
import "."

// Saving the module's parameters as a profile file and loading one, with the outcome of the last step.
// A loaded profile opens the confirmation with its differences over the whole window (main.qml).
Column {
    id: root
    // The profile files as last read; read again when the panel appears, after a save and by "刷新".
    property var files: Bms.profiles.paramProfileFiles()
    readonly property string status: Bms.profiles.paramProfileStatus
    // What the last step came to, as the model states it: "ok", "failed" or "" (nothing yet, under way).
    readonly property string outcome: Bms.profiles.paramProfileOutcome
    readonly property bool failed: outcome === "failed"
    readonly property bool succeeded: outcome === "ok"
    signal loaded

    spacing: 8

    function reload() { files = Bms.profiles.paramProfileFiles() }
    onVisibleChanged: if (visible) reload()

    FormRow {
        width: parent.width
        label: qsTr("保存为")
        FormField {
            id: nameField
            objectName: "profileName"
            width: Math.max(80, root.width - 96 - 8 - 78 - 8)
            placeholderText: qsTr("配置文件名称")
            font.pixelSize: 14
            onAccepted: saveButton.clicked()
        }
        CpButton {
            id: saveButton
            objectName: "profileSave"
            text: qsTr("保存")
            onClicked: {
                if (Bms.profiles.saveParamProfile(nameField.text)) {
                    nameField.text = ""
                    root.reload()
                }
            }
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("配置文件")
        StyledCombo {
            id: fileCombo
            objectName: "profileCombo"
            width: Math.max(80, root.width - 96 - 8 - 78 - 8)
            height: 32
            model: root.files
            currentIndex: root.files.length > 0 ? 0 : -1
            placeholder: qsTr("暂无配置文件")
            fontPx: 13
            maxPopupHeight: 240
        }
        CpButton {
            objectName: "profileLoad"
            text: qsTr("载入")
            enabled: fileCombo.currentIndex >= 0 && !Bms.profiles.paramProfileApplying
            onClicked: if (Bms.profiles.loadParamProfile(root.files[fileCombo.currentIndex])) root.loaded()
        }
    }
    // Anywhere else on this computer, through the desktop's file dialog.
    FormRow {
        width: parent.width
        label: qsTr("其他位置")
        CpButton {
            objectName: "profileSaveAs"
            implicitWidth: 90
            text: qsTr("另存为…")
            onClicked: saveDialog.choose()
        }
        CpButton {
            objectName: "profileOpen"
            implicitWidth: 90
            text: qsTr("打开文件…")
            enabled: !Bms.profiles.paramProfileApplying
            onClicked: openDialog.choose()
        }
    }
    FileChooser {
        id: saveDialog
        objectName: "profileSaveDialog"
        title: qsTr("保存参数配置文件")
        fileMode: FileDialog.SaveFile
        folder: Bms.profiles.paramProfileDir
        nameFilters: [qsTr("参数配置文件 (*.json)")]
        defaultSuffix: "json"
        acceptLabel: qsTr("保存")
        onChosen: (path) => { if (Bms.profiles.saveParamProfile(path)) root.reload() }
    }
    FileChooser {
        id: openDialog
        objectName: "profileOpenDialog"
        title: qsTr("载入参数配置文件")
        fileMode: FileDialog.OpenFile
        folder: Bms.profiles.paramProfileDir
        nameFilters: [qsTr("参数配置文件 (*.json)"), qsTr("所有文件 (*)")]
        acceptLabel: qsTr("载入")
        onChosen: (path) => { if (Bms.profiles.loadParamProfile(path)) root.loaded() }
    }
    Text {
        objectName: "profileStatus"
        textFormat: Text.PlainText
        width: parent.width
        visible: text !== ""
        wrapMode: Text.Wrap
        text: root.status
        color: root.failed ? Theme.amber : root.succeeded ? Theme.green : Theme.textSecondary
        font.pixelSize: 13
    }
    Text {
        objectName: "profileFootnote"
        textFormat: Text.PlainText
        width: parent.width
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: qsTr("配置文件保存电芯组基础参数与 12 项保护阈值（均为模块读回值）；载入后先列出差异，确认后才写入模块。目录：") + Bms.profiles.paramProfileDir
        color: Theme.textWeak
        font.pixelSize: 12
    }
}
