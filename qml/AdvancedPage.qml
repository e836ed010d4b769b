// SPDX-License-Identifier: MIT
import QtQuick
import "."

PagePlaceholder {
    signal backRequested
    signal safetyRequested
    title: "高级设置"
}
