// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The capture switch of a link source: records everything the current link receives to a capture file
// for the replay source. Controlled, like every switch of the page: it shows the model's state and a
// click only asks the model.
Column {
    id: root
    spacing: 4

    FormRow {
        width: parent.width
        label: qsTr("记录接收数据")
        CpSwitch {
            objectName: "captureSwitch"
            on: Bms.capture.capturing
            onToggled: Bms.capture.setCaptureEnabled(!Bms.capture.capturing)
        }
    }
    Text {
        objectName: "captureInfo"
        textFormat: Text.PlainText
        width: parent.width
        wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        text: Bms.capture.capturing ? qsTr("记录中：") + Bms.capture.captureInfo.file + " · " + Bms.capture.captureInfo.size
                            : qsTr("把本次连接收到的全部数据写入记录文件，可在“回放记录文件”中重放")
        color: Bms.capture.capturing ? Theme.green : Theme.textWeak
        font.pixelSize: 12
    }
}
