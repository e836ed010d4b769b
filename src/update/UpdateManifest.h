// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>

// The update server's "/bms/version.json": one JSON object with "version", "exe" and, optionally,
// "sha256" (the installer's digest as 64 hexadecimal digits). Other keys are ignored.
struct UpdateManifest {
    enum class Problem { None, NotAnObject, NoVersion };

    Problem problem = Problem::None;
    QString version;  // trimmed; never empty when problem is None
    QString exe;      // trimmed; may be empty
    // Servers that publish no digest still work, but their download cannot be verified. A digest that
    // is present but not 64 hexadecimal digits leaves `sha256` empty with `sha256Given` set.
    bool sha256Given = false;
    QByteArray sha256;  // 32 raw bytes

    [[nodiscard]] static UpdateManifest parse(const QByteArray& body);
};
