// SPDX-License-Identifier: MIT
import QtQuick
import "."

// The window: a 430 × 800 design stage scaled uniformly to any window, a header with the connection
// pill, the seven pages and the bottom navigation.
// A plain window, and nothing of the first frame (header, navigation, overview) uses the controls
// module: loading it and its style held the first frame back by about a third. The pages that use
// controls are named by their files, not by their types, so this document does not pull them in.
Window {
    id: root

    // Set once the first frame is on screen: the inner pages are made only then, so that making them
    // never holds the first frame back.
    property bool firstFrameShown: false
    Connections {
        target: root
        enabled: !root.firstFrameShown
        function onFrameSwapped() { root.firstFrameShown = true }
    }

    readonly property real designWidth: 430
    readonly property real designHeight: 800
    readonly property real columnCap: 1720
    readonly property real contentPad: 14
    readonly property bool android: Qt.platform.os === "android"
    // On the desktop a design pixel stays a screen pixel: a bigger window shows more (wider rows, taller
    // charts), not the same larger. Only a window narrower than the design shrinks, and never so far that
    // 12 px text drops below 11; a window of 2000 × 1250 and more grows by a quarter. Whole steps keep
    // lines and text on the pixel grid.
    readonly property real minTextScale: 0.92
    readonly property real uiScale: android ? Math.min(2.2, Math.max(1.0, width / designWidth))
                                  : width < designWidth ? Math.max(minTextScale, width / designWidth)
                                  : Math.min(width / 2000, height / 1250) >= 1 ? 1.25 : 1.0

    // The design size until the start-up code places the window on its screen (every platform but
    // Android, where the system sizes it).
    width: designWidth
    height: designHeight
    visible: true
    title: qsTr("Kestrelon · BMS 实时监测")
    color: "#0e2244"
    minimumWidth: 360
    minimumHeight: 480

    Item {
        id: stage
        objectName: "stage"
        // Sized explicitly in design pixels: anchoring it to the window would undo the scaling.
        width: root.width / root.uiScale
        height: root.height / root.uiScale
        transformOrigin: Item.TopLeft
        scale: root.uiScale

        Rectangle {
            anchors.fill: parent
            color: "#0e2244"
        }

        Column {
            id: column
            objectName: "contentColumn"
            width: Math.min(stage.width, root.columnCap + 2 * root.contentPad)
            height: stage.height
            x: (stage.width - width) / 2
            spacing: 0

            Item {
                id: header
                width: parent.width
                height: 66

                Rectangle {
                    anchors.fill: parent
                    anchors.leftMargin: 14
                    anchors.rightMargin: 14
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    radius: 12
                    border.color: Qt.rgba(140 / 255, 190 / 255, 1, 0.22)
                    border.width: 1
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: Qt.rgba(48 / 255, 86 / 255, 142 / 255, 0.8) }
                        GradientStop { position: 1.0; color: Qt.rgba(72 / 255, 122 / 255, 190 / 255, 0.5) }
                    }
                }

                Row {
                    id: headerRow
                    anchors.fill: parent
                    anchors.leftMargin: 26
                    anchors.rightMargin: 26
                    anchors.topMargin: 10
                    anchors.bottomMargin: 10
                    spacing: 10

                    Rectangle {
                        id: logoTile
                        width: 42
                        height: 42
                        radius: 12
                        anchors.verticalCenter: parent.verticalCenter
                        color: Qt.rgba(53 / 255, 194 / 255, 1, 0.14)
                        border.color: Qt.rgba(53 / 255, 194 / 255, 1, 0.45)
                        border.width: 1
                        Image {
                            anchors.centerIn: parent
                            height: 28
                            width: 28 * 0.58
                            fillMode: Image.PreserveAspectFit
                            sourceSize.height: 56
                            source: "qrc:/assets/logo-mark.png"
                            smooth: true
                        }
                    }

                    Column {
                        id: titles
                        spacing: 2
                        anchors.verticalCenter: parent.verticalCenter
                        // Everything between the logo and the pill, so the pill keeps its place at the right.
                        // Not bound to the texts' implicit widths: those follow the fitted font size, and
                        // the width would chase them.
                        width: Math.max(0, headerRow.width - logoTile.width - pill.width - 2 * headerRow.spacing)
                        // Both lines shrink before they elide: at 430 design pixels the title needs about 16 px.
                        Text {
                            id: mainTitle
                            objectName: "mainTitle"
                            width: parent.width
                            text: qsTr("Kestrelon · BMS 实时监测")
                            color: "#e8f2ff"
                            font.pixelSize: 19
                            font.bold: true
                            font.letterSpacing: 1
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 12
                            elide: Text.ElideRight
                        }
                        Text {
                            id: subTitle
                            objectName: "subTitle"
                            width: parent.width
                            text: "KESTRELON SMART BMS"
                            color: "#c3d5ec"
                            font.pixelSize: 13
                            font.letterSpacing: 2
                            fontSizeMode: Text.HorizontalFit
                            minimumPixelSize: 12
                            elide: Text.ElideRight
                        }
                    }

                    Rectangle {
                        id: pill
                        objectName: "connectionPill"
                        anchors.verticalCenter: parent.verticalCenter
                        height: 24
                        radius: 20
                        width: Math.min(pillRow.implicitWidth + 24, 200)
                        // Green only while a module's data flows; amber while connecting, waiting or
                        // stale; red after a failure or a drop. The simulation and a replay have colours
                        // of their own: neither is ever taken for a connected module.
                        readonly property color tone: Bms.link.linkState === "failed" ? Theme.red
                                                    : (Bms.link.linkState === "connecting" || Bms.link.linkState === "stale")
                                                      ? Theme.amber
                                                    : Bms.link.linkState === "sim" ? Theme.blue
                                                    : Bms.link.linkState === "replay" ? Theme.violet
                                                    : Bms.link.linkState === "replayEnded" ? Theme.textWeak
                                                    : Theme.green
                        color: Qt.rgba(tone.r, tone.g, tone.b, 0.08)
                        border.color: Qt.rgba(tone.r, tone.g, tone.b, 0.35)
                        border.width: 1

                        Row {
                            id: pillRow
                            anchors.centerIn: parent
                            spacing: 5
                            Rectangle {
                                width: 7
                                height: 7
                                radius: 4
                                anchors.verticalCenter: parent.verticalCenter
                                color: pill.tone
                            }
                            Text {
                                id: pillText
                                objectName: "pillText"
                                textFormat: Text.PlainText
                                width: Math.min(implicitWidth, 150)
                                text: Bms.link.stale ? qsTr("数据停滞 · ") + Bms.link.staleSince
                                                : (Bms.link.commStatus !== "" ? Bms.link.commStatus : qsTr("未连接"))
                                color: pill.tone
                                font.pixelSize: 13
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }

            // Only the current page is visible; the others stay alive. A sliding view left its pages
            // overlapping after the window was narrowed on a page other than the first, and would show
            // its neighbours mid-slide; pages here never move. The overview is made with the window;
            // the other six are made in the background after the first frame (making all seven first
            // held the first frame back by about half again), and a page asked for earlier is made at once.
            // Plain items rather than a stack layout: the layouts module is one more plugin to load
            // before the first frame.
            Item {
                id: pageSwipe
                objectName: "pageSwipe"
                property int currentIndex: 0
                readonly property int count: children.length
                readonly property Item currentItem: currentIndex >= 0 && currentIndex < children.length
                                                    ? children[currentIndex] : null
                // Every page exists.
                readonly property bool pagesReady: cells.status === Loader.Ready && curves.status === Loader.Ready
                                                   && alarmsPage.status === Loader.Ready
                                                   && settings.status === Loader.Ready
                                                   && safety.status === Loader.Ready
                                                   && advanced.status === Loader.Ready
                width: parent.width
                height: parent.height - header.height - nav.height
                clip: true

                HomePage {
                    objectName: "homePage"
                    started: root.firstFrameShown
                    anchors.fill: parent
                    visible: pageSwipe.currentIndex === 0
                }
                PageLoader {
                    id: cells
                    index: 1
                    started: root.firstFrameShown
                    source: "CellsPage.qml"
                    pageName: "cellsPage"
                }
                PageLoader {
                    id: curves
                    index: 2
                    started: root.firstFrameShown
                    source: "CurvePage.qml"
                    pageName: "curvePage"
                }
                PageLoader {
                    id: alarmsPage
                    index: 3
                    started: root.firstFrameShown
                    source: "AlarmPage.qml"
                    pageName: "alarmPage"
                }
                PageLoader {
                    id: settings
                    index: 4
                    started: root.firstFrameShown
                    source: "SettingsPage.qml"
                    pageName: "settingsPage"
                }
                PageLoader {
                    id: safety
                    index: 5
                    started: root.firstFrameShown
                    source: "SafetyPage.qml"
                    pageName: "safetyPage"
                }
                PageLoader {
                    id: advanced
                    index: 6
                    started: root.firstFrameShown
                    source: "AdvancedPage.qml"
                    pageName: "advancedPage"
                }
            }

            // The pages' requests to show another page.
            Connections {
                target: settings.item
                function onAdvancedRequested() { pageSwipe.currentIndex = 6 }
            }
            Connections {
                target: safety.item
                function onBackRequested() { pageSwipe.currentIndex = 6 }
            }
            Connections {
                target: advanced.item
                function onBackRequested() { pageSwipe.currentIndex = 4 }
                function onSafetyRequested() { pageSwipe.currentIndex = 5 }
            }

            Rectangle {
                id: nav
                objectName: "navBar"
                width: parent.width
                height: 78
                color: "#0f2648"

                Rectangle {
                    width: parent.width
                    height: 1
                    color: Qt.rgba(140 / 255, 190 / 255, 1, 0.18)
                }

                Row {
                    anchors.fill: parent
                    Repeater {
                        model: [
                            { label: qsTr("总览"), icon: "home", page: 0 },
                            { label: qsTr("电芯"), icon: "battery", page: 1 },
                            { label: qsTr("曲线"), icon: "chart", page: 2 },
                            { label: qsTr("告警"), icon: "warning", page: 3 },
                            { label: qsTr("设置"), icon: "gear", page: 4 }
                        ]
                        delegate: Item {
                            id: navItem
                            required property var modelData
                            required property int index
                            readonly property bool selected: pageSwipe.currentIndex === modelData.page
                            objectName: "navItem" + index
                            width: nav.width / 5
                            height: nav.height
                            activeFocusOnTab: true
                            Keys.onSpacePressed: pageSwipe.currentIndex = navItem.modelData.page
                            Keys.onReturnPressed: pageSwipe.currentIndex = navItem.modelData.page
                            Keys.onEnterPressed: pageSwipe.currentIndex = navItem.modelData.page
                            readonly property color tone: selected ? "#35c2ff" : navArea.containsMouse ? "#c3d5ec" : "#9db3d2"

                            Rectangle {
                                width: 26
                                height: 3
                                radius: 2
                                y: 2
                                anchors.horizontalCenter: parent.horizontalCenter
                                color: navItem.selected ? "#35c2ff" : "transparent"
                            }
                            Column {
                                anchors.centerIn: parent
                                spacing: 2
                                NavIcon {
                                    objectName: "navIcon"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    name: navItem.modelData.icon
                                    color: navItem.tone
                                }
                                Text {
                                    textFormat: Text.PlainText
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    // A label longer than its fifth of a narrow window shrinks to fit.
                                    width: navItem.width - 6
                                    horizontalAlignment: Text.AlignHCenter
                                    fontSizeMode: Text.HorizontalFit
                                    minimumPixelSize: 12
                                    text: navItem.modelData.label
                                    color: navItem.tone
                                    font.pixelSize: 20
                                    font.letterSpacing: 1
                                }
                            }
                            FocusRing {
                                x: 4
                                y: 4
                                width: navItem.width - 8
                                height: navItem.height - 8
                                targetRadius: 10
                            }
                            MouseArea {
                                id: navArea
                                anchors.fill: parent
                                hoverEnabled: true
                                cursorShape: Qt.PointingHandCursor
                                onClicked: pageSwipe.currentIndex = navItem.modelData.page
                            }
                        }
                    }
                }
            }
        }

        // A loaded parameter profile waits for its confirmation over every page. Made only then, so
        // the first frame does not wait for it.
        Loader {
            anchors.fill: parent
            z: 50
            active: Bms.profiles.paramProfilePending
            source: "ParamProfileDialog.qml"
        }
    }
}
