// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The pack configuration the module holds. The form always shows what the module last reported (or,
// while one waits for confirmation, a loaded profile's values), not what the user typed: every pack
// report overwrites it.
FormCard {
    id: root

    title: qsTr("电芯组基础参数")
    tag: "0x21 / 0x20"
    tagSpacing: 1

    function reload() {
        // A loaded profile shows its values here until it is written or dropped.
        if (Bms.profiles.paramProfilePending) {
            const pack = Bms.profiles.paramProfileForm.pack
            chem.currentIndex = pack.chemistry - 1
            cap.text = String(pack.capacityMah)
            series.text = String(pack.series)
            parallel.text = String(pack.parallel)
        } else if (Bms.packConfig.packReported) {
            chem.currentIndex = Math.max(0, Bms.packConfig.packChemType - 1)
            cap.text = String(Bms.packConfig.packCapMah)
            series.text = String(Bms.packConfig.packSeries)
            parallel.text = String(Bms.packConfig.packParallel)
        } else {
            chem.currentIndex = -1
            cap.text = ""
            series.text = ""
            parallel.text = ""
        }
    }
    function isWhole(text) { return /^\s*\d+\s*$/.test(text) }
    function write() {
        if (chem.currentIndex < 0 || !isWhole(cap.text) || !isWhole(series.text) || !isWhole(parallel.text)) {
            error.text = qsTr("请先填全化学类型 / 容量 / 串数 / 并数")
            return
        }
        error.text = ""
        // The chemistry code is the list position + 1: the options come in code order.
        Bms.packConfig.writePackConfig(chem.currentIndex + 1, parseInt(cap.text, 10), parseInt(series.text, 10),
                            parseInt(parallel.text, 10))
    }

    Component.onCompleted: reload()
    Connections {
        target: Bms.packConfig
        function onPackChanged() { root.reload() }
    }
    Connections {
        target: Bms.profiles
        function onParamProfileLoaded() { root.reload() }
    }

    FormRow {
        width: parent.width
        label: qsTr("模块状态")
        Text {
            objectName: "packState"
            textFormat: Text.PlainText
            text: !Bms.packConfig.packReported ? qsTr("未读取") : Bms.packConfig.packCfgDone ? qsTr("已配置") : qsTr("未配置（需下发）")
            color: !Bms.packConfig.packReported ? Theme.textWeak : Bms.packConfig.packCfgDone ? Theme.green : Theme.amber
            font.pixelSize: 14
            font.bold: true
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("模块识别串数")
        Text {
            objectName: "packIdentified"
            textFormat: Text.PlainText
            text: !Bms.packConfig.packReported ? "—" : Bms.packConfig.packIdentified > 0 ? Bms.packConfig.packIdentified + " S" : qsTr("未识别")
            color: Bms.packConfig.packReported && Bms.packConfig.packIdentified > 0 && Bms.packConfig.packIdentified !== Bms.packConfig.packSeries
                   ? Theme.amber : Theme.text
            font.pixelSize: 14
            font.bold: true
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("化学类型")
        StyledCombo {
            id: chem
            objectName: "chemCombo"
            // Wide enough for the longest name, leaving the label room to stay readable.
            width: Math.min(Math.max(172, fitWidth), Math.max(172, root.width - 100))
            height: 32
            // Read again when the language changes: the names are the window's language.
            model: { Lang.current; return Bms.packConfig.chemOptions() }
            fontPx: 16
            itemHeight: 36
            maxPopupHeight: 320
            placeholder: qsTr("请选择")
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("额定容量")
        NumField { id: cap; objectName: "capField"; width: 104; lo: 100; hi: 655300 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            text: "mAh"
            color: Theme.textSecondary
            font.pixelSize: 14
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("串数")
        NumField { id: series; objectName: "seriesField"; width: 60; lo: 1; hi: 16 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            text: "S"
            color: Theme.textSecondary
            font.pixelSize: 14
        }
    }
    FormRow {
        width: parent.width
        label: qsTr("并数")
        NumField { id: parallel; objectName: "parallelField"; width: 60; lo: 1; hi: 16 }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: 36
            text: "P"
            color: Theme.textSecondary
            font.pixelSize: 14
        }
    }
    Row {
        width: parent.width
        spacing: 8
        CpButton { objectName: "packRead"; text: qsTr("读取"); onClicked: Bms.packConfig.queryPackConfig() }
        CpButton {
            objectName: "packWrite"
            text: qsTr("写入模块")
            implicitWidth: Math.max(96, contentItem.implicitWidth + 24)
            // One parameter write at a time.
            enabled: !Bms.writes.writing && !Bms.profiles.paramProfileApplying
            onClicked: root.write()
        }
        Text {
            id: error
            objectName: "packError"
            textFormat: Text.PlainText
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(160, parent.width - 96 - 78 - 16)
            wrapMode: Text.Wrap
            color: Theme.amber
            font.pixelSize: 13
        }
    }
    Text {
        objectName: "packStatusText"
        width: parent.width
        visible: Bms.packConfig.packStatus !== ""
        wrapMode: Text.Wrap
        textFormat: Text.PlainText
        text: Bms.packConfig.packStatus
        color: Theme.textSecondary
        font.pixelSize: 13
    }
    Text {
        objectName: "packFootnote"
        textFormat: Text.PlainText
        width: parent.width
        wrapMode: Text.Wrap
        text: Bms.link.srcMode === "sim" ? qsTr("模拟数据源下无模块可读写，请先切到 BLE / 串口 / MQTT 并连接")
                                    : qsTr("0x20 载荷 5B：化学类型 · 容量(0.1Ah 大端) · 串数 · 并数；写入后自动回读 0x21 校验")
        color: Theme.textWeak
        font.pixelSize: 12
    }
    Rectangle {
        width: parent.width
        height: 1
        color: Theme.cardBorder
    }
    Text {
        width: parent.width
        text: qsTr("参数配置文件")
        color: Theme.text
        font.pixelSize: 14
        font.bold: true
    }
    ParamProfilePanel {
        objectName: "packProfilePanel"
        width: parent.width
    }
}
