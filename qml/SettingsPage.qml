// SPDX-License-Identifier: MIT
import QtQuick
import "."

PagePlaceholder {
    signal advancedRequested
    title: "设置"
}
