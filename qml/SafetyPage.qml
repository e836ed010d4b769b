// SPDX-License-Identifier: MIT
import QtQuick
import "."

PagePlaceholder {
    signal backRequested
    title: "保护参数"
}
