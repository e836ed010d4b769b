// SPDX-License-Identifier: MIT
import QtQuick
import "."

PagePlaceholder {
    title: "曲线"
}
