// SPDX-License-Identifier: MIT
#include "UpdateManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QByteArray digestFrom(const QJsonValue& value) {
    // A value that is not a JSON string converts to empty text and fails the length check.
    const QString text = value.toString().trimmed();
    if (text.size() != 64) return {};
    // QByteArray::fromHex skips characters that are not hex digits, so without this check a
    // damaged digest would come out shorter instead of being refused.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hex = (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F');
        if (!hex) return {};
    }
    return QByteArray::fromHex(text.toLatin1());
}

}  // namespace

UpdateManifest UpdateManifest::parse(const QByteArray& body) {
    UpdateManifest manifest;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    // Valid JSON with an array at the top is refused here too.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        manifest.problem = Problem::NotAnObject;
        return manifest;
    }
    const QJsonObject object = document.object();
    // A version given as a number converts to empty text and ends as NoVersion.
    manifest.version = object.value(QLatin1String("version")).toString().trimmed();
    if (manifest.version.isEmpty()) {
        manifest.problem = Problem::NoVersion;
        return manifest;
    }
    manifest.exe = object.value(QLatin1String("exe")).toString().trimmed();
    const QJsonValue digest = object.value(QLatin1String("sha256"));
    // A JSON null counts as no digest, but an empty string counts as given and leaves sha256
    // empty.
    manifest.sha256Given = !digest.isUndefined() && !digest.isNull();
    if (manifest.sha256Given) manifest.sha256 = digestFrom(digest);
    return manifest;
}
