// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <QString>
#include <memory>

// The settings store (organisation "Kestrelon", application "Cellvane"), opened afresh for each load,
// save or single read. Where the store is a file (Linux and the other XDG systems) it is read only when
// that file is a regular file or not there yet: QSettings reads its file as it is constructed, so a
// named pipe put in its place would hold the program in that constructor for good. The store is then
// used on that one file, without the organisation-wide and system-wide files QSettings would also read.
namespace SettingsStore {

// Where the store keeps its values; empty where the platform's store is no file (the registry).
[[nodiscard]] QString filePath();
// Empty when the store can be used; otherwise why not, for the event log.
[[nodiscard]] QString problem();
// The store; when it cannot be used, an empty store in memory that reads nothing and keeps nothing.
[[nodiscard]] std::unique_ptr<QSettings> open();

}  // namespace SettingsStore
