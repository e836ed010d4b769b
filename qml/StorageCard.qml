// SPDX-License-Identifier: MIT
import QtQuick
import QtQuick.Dialogs
import "."

// What is kept on this computer: counters, the cell record export, and clearing the history.
FormCard {
    id: root

    title: "数据存储"
    tag: "STORAGE"

    KvRow { width: parent.width; label: "存储后端"; value: Bms.storageBackend }
    KvRow {
        objectName: "archivedRow"
        width: parent.width
        label: "已归档采样点"
        // Reading the archive size first re-evaluates the call whenever the archive changes.
        value: (Bms.archived, Bms.sampleCount()) + " 条"
    }
    KvRow { objectName: "alarmCountRow"; width: parent.width; label: "告警记录"; value: Bms.alarmCount + " 条" }
    KvRow { width: parent.width; label: "设备档案"; value: "1 台" }
    FormRow {
        width: parent.width
        label: "电芯记录"
        Text {
            objectName: "recordCountText"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            text: Bms.recordCount + " / " + Bms.recordCap() + " 条"
            color: Theme.text
            font.pixelSize: 14
            font.bold: true
        }
        CpButton {
            objectName: "storageExport"
            implicitWidth: 96
            text: "导出 CSV"
            onClicked: {
                exportDialog.suggestedPath = Desk.exportSuggestion()
                exportDialog.choose()
            }
        }
    }
    FileChooser {
        id: exportDialog
        objectName: "exportDialog"
        title: "导出电芯记录"
        fileMode: FileDialog.SaveFile
        nameFilters: ["CSV 文件 (*.csv)"]
        defaultSuffix: "csv"
        acceptLabel: "导出"
        onChosen: (path) => Bms.exportCsvTo(path)
    }
    Text {
        objectName: "storageExportInfo"
        textFormat: Text.PlainText
        visible: text !== ""
        width: parent.width
        wrapMode: Text.WrapAnywhere
        text: Bms.exportInfo
        color: Theme.green
        font.pixelSize: 12
    }
    FormRow {
        width: parent.width
        label: "清空历史数据"
        DangerPill {
            objectName: "clearHistory"
            onClicked: Bms.clearHistory()
        }
    }
}
