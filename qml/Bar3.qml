// SPDX-License-Identifier: MIT
import QtQuick

// The blue accent left of a card title.
Rectangle {
    width: 3
    height: 16
    radius: 2
    gradient: Gradient {
        GradientStop { position: 0.0; color: "#35c2ff" }
        GradientStop { position: 1.0; color: "#2e7bff" }
    }
}
