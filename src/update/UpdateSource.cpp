// SPDX-License-Identifier: MIT
#include "UpdateSource.h"

#include <QHostAddress>

namespace UpdateSource {

bool isLoopback(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // QHostAddress parses literal addresses only and does no name lookup, so any other host name
    // is null here and not loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isAllowed(const QUrl& url, bool plainHttpOnLoopback) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return plainHttpOnLoopback && scheme == QLatin1String("http") && isLoopback(url.host());
}

QString manifestUrl(const QString& host, bool plainHttpOnLoopback) {
    const QString name = host.trimmed();
    if (name.isEmpty()) return {};
    const QUrl probe(QStringLiteral("https://") + name + QLatin1String(kManifestPath), QUrl::StrictMode);
    // Parsing the joined text shows whether `host` brought more than a name and port: "name/x"
    // makes the path "/x/bms/version.json" and is refused, while "name:8443" passes.
    if (!probe.isValid() || probe.host().isEmpty() || !probe.userInfo().isEmpty() ||
        probe.path() != QLatin1String(kManifestPath) || probe.hasQuery() || probe.hasFragment()) {
        return {};
    }
    QUrl url = probe;
    // Only the scheme changes, so a port given in `host` is kept.
    if (plainHttpOnLoopback && isLoopback(url.host())) url.setScheme(QStringLiteral("http"));
    return url.toString();
}

}  // namespace UpdateSource
