// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs
import "."

// What is kept on this computer: counters, the cell record export, and clearing the history.
FormCard {
    id: root

    title: qsTr("数据存储")
    tag: "STORAGE"

    KvRow { width: parent.width; label: qsTr("存储后端"); value: Bms.records.storageBackend }
    KvRow {
        objectName: "archivedRow"
        width: parent.width
        label: qsTr("已归档采样点")
        // Reading the archive size first re-evaluates the call whenever the archive changes.
        value: (Bms.records.archived, Bms.records.sampleCount()) + qsTr(" 条")
    }
    KvRow { objectName: "alarmCountRow"; width: parent.width; label: qsTr("告警记录"); value: Bms.alarmCenter.alarmCount + qsTr(" 条") }
    KvRow { width: parent.width; label: qsTr("设备档案"); value: qsTr("1 台") }
    FormRow {
        width: parent.width
        label: qsTr("电芯记录")
        Text {
            objectName: "recordCountText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: Bms.records.recordCount + " / " + Bms.records.recordCap() + qsTr(" 条")
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
        CpButton {
            objectName: "storageExport"
            implicitWidth: 96
            text: qsTr("导出 CSV")
            onClicked: {
                exportDialog.suggestedPath = Desk.exportSuggestion()
                exportDialog.choose()
            }
        }
    }
    FileChooser {
        id: exportDialog
        objectName: "exportDialog"
        title: qsTr("导出电芯记录")
        fileMode: FileDialog.SaveFile
        nameFilters: [qsTr("CSV 文件 (*.csv)")]
        defaultSuffix: "csv"
        acceptLabel: qsTr("导出")
        onChosen: (path) => Bms.records.exportCsvTo(path)
    }
    Text {
        objectName: "storageExportInfo"
        textFormat: Text.PlainText
        visible: text !== ""
        width: parent.width
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: Bms.records.exportInfo
        color: Theme.green
        font.pixelSize: 12
    }
    FormRow {
        width: parent.width
        label: qsTr("清空历史数据")
        DangerPill {
            objectName: "clearHistory"
            onClicked: Bms.records.clearHistory()
        }
    }
}
