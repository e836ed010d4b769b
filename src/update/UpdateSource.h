// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QUrl>

// Where the updater may fetch from. Anyone on the network path can answer a plain http request, so
// the manifest and the installer come over https; plain http is allowed only to this machine and only
// when the integrator switched it on, for a local test server without a certificate.
namespace UpdateSource {

inline constexpr char kDefaultHost[] = "updates.kestrelon.com";
inline constexpr char kManifestPath[] = "/bms/version.json";
// Settings keys: the update server ("name" or "name:port") and the loopback exception.
inline constexpr char kHostSetting[] = "update/host";
inline constexpr char kPlainHttpSetting[] = "update/plainHttpOnLoopback";

// "localhost" or a loopback address (127.0.0.0/8, ::1).
[[nodiscard]] bool isLoopback(const QString& host);
[[nodiscard]] bool isAllowed(const QUrl& url, bool plainHttpOnLoopback);
// The manifest address on `host`: https, or http when the exception is on and the host is loopback.
// Empty when `host` does not make a plain server address (no path, no user name).
[[nodiscard]] QString manifestUrl(const QString& host, bool plainHttpOnLoopback);

}  // namespace UpdateSource
