// SPDX-License-Identifier: MIT
pragma Singleton
import QtQuick

// Who the user can reach, and the footer slogan. An integrator who ships the monitor under their own
// name edits this one file: the settings page shows the rows in this order. A row with an empty
// `link` is shown as plain text; "tel:", "mailto:" and "https:" links open in the system's handler.
QtObject {
    readonly property var rows: [
        { label: qsTr("公司网站"), value: "kestrelon.com", link: "https://kestrelon.com" },
        { label: qsTr("技术支持"), value: "kestrelon.com/support", link: "https://kestrelon.com/support" },
        { label: qsTr("商务 QQ"), value: "—", link: "" },
        { label: qsTr("邮箱"), value: "support@kestrelon.com", link: "mailto:support@kestrelon.com" },
        { label: qsTr("商务微信"), value: "—", link: "" },
        { label: qsTr("小程序"), value: "Kestrelon BMS", link: "" },
        { label: qsTr("微信服务号"), value: "Kestrelon", link: "" }
    ]
    readonly property string slogan: qsTr("每一节电芯，都看得见")
}
