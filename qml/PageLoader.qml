// SPDX-License-Identifier: MIT
import QtQuick

// One page of the page switcher, made in the background once the window is up and kept from then on.
// When the page is asked for before it is ready, it is finished at once instead of in slices. The page
// is given by its file (`source`), so the window's document does not load its types with the window.
Loader {
    id: root
    // The page's index in the switcher.
    property int index: -1
    // The object name the page is known by.
    property string pageName
    readonly property bool current: parent && parent.currentIndex === index
    // Whether the window has drawn its first frame, from which on the page is made in the background.
    property bool started: false

    anchors.fill: parent
    // Only the current page is shown.
    visible: current
    asynchronous: !current
    active: started || current
    onLoaded: item.objectName = pageName
}
