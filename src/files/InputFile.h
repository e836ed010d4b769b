// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files from outside the program (profiles, captures, password and certificate files, the record file
// and the settings store) are opened only as what they claim to be. A named pipe opened like a file
// blocks until someone writes into it, a device node reads for ever or is replaced by a save, and a
// folder is no file at all; each is told apart before anything is opened, and what was opened is
// checked again, so a path swapped in between is caught too.
namespace InputFile {

enum class Kind { Missing, Regular, Pipe, Directory, Device, Socket, Other };
enum class Accept {
    Regular,        // a regular file (or a link to one)
    RegularOrPipe,  // also a pipe or FIFO, read once from its start (`--capture <(zcat x.gz)`)
};

// What is at `path` now, following symbolic links.
[[nodiscard]] Kind kindOf(const QString& path);
// Whether a writer may create or replace `path`: nothing there yet, or a regular file.
[[nodiscard]] bool replaceable(Kind kind);
// "a folder", "a pipe", ...: for an English message saying what the path is instead.
[[nodiscard]] QString kindText(Kind kind);
// "文件夹", "管道", ...: the same for a window text.
[[nodiscard]] QString kindTextZh(Kind kind);

struct Opened {
    bool ok = false;
    Kind kind = Kind::Missing;
    // Set when the open itself failed (a missing file, no permission): the system's text.
    QString systemError;
};
// Opens `path` read-only into `file` when it is a kind `accept` allows; a device is never opened, and a
// pipe is opened without waiting for a writer. `file` owns the descriptor; its fileName() stays empty.
[[nodiscard]] Opened openForReading(QFile& file, const QString& path, Accept accept);

enum class Read { Whole, TooLong, TimedOut, Failed };
// Reads `file` (opened by openForReading) to its end, at most `maxBytes`: a regular file at once, a pipe
// as its writer delivers, until every writer has closed it or `waitMs` passes first (a named pipe no
// writer has opened yet is waited for, not taken as empty).
[[nodiscard]] Read readWhole(QFile& file, qint64 maxBytes, int waitMs, QByteArray* out);

}  // namespace InputFile
