// SPDX-License-Identifier: MIT
#pragma once

#include <QRect>
#include <QString>
#include <QUrl>

#include "WindowIcon.h"

class BmsModel;
class Language;
class QGuiApplication;
class QQmlApplicationEngine;
class Updater;

// Start-up and object wiring, shared by the monitor, the screenshot tool and the interface tests.
namespace AppShell {

inline constexpr char kMainDocument[] = "qrc:/qml/main.qml";
// The exit code of a copy started while another one runs.
inline constexpr int kExitAlreadyRunning = 3;

// Organisation and application names (they decide the per-user data folder) and the desktop entry's name.
void setIdentity(QGuiApplication& app);

// Publishes the model as `Bms`, the updater as `Upd` and the language switch as `Lang`, before any
// document is loaded so every binding finds them on its first evaluation; from then on the live pack paces
// its notification. Without a `language`, one owned by the engine is made from the settings store and the
// system locale.
void publish(QQmlApplicationEngine& engine, BmsModel* model, Updater* updater, Language* language = nullptr);

// Where the window first opens: 75 % of the available area of the screen it opens on (the screen's
// full size when it reports no available area, 1440 × 900 when it reports neither), at least 360 × 480,
// centred on that area in virtual-desktop coordinates. Both rectangles are that one screen's, never
// the whole desktop's, so a second monitor neither stretches the window nor loses its offset.
[[nodiscard]] QRect initialGeometry(const QRect& available, const QRect& screen);

// What a second copy tells the user; `holderPid` 0 when the running copy is unknown.
[[nodiscard]] QString alreadyRunningText(qint64 holderPid);

// The whole start-up sequence: runs the event loop until the window closes and returns its exit code,
// -1 when the main document cannot be created, or kExitAlreadyRunning when another copy holds the
// data folder (it then touches no file).
int run(int argc, char** argv);

}  // namespace AppShell
