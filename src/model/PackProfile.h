// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "ProtectionRules.h"

// A parameter profile: the pack configuration and the twelve protection thresholds a module held, kept
// in a file so a second pack can be set up the same way. A profile read from a file is refused whole
// unless every value would pass the checks of the form it is later written through, so a technician
// learns of a bad file before anything is sent, not from a half-written module.
class PackProfile {
public:
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kFormatMarker = "kestrelon-bms-profile";
    // A profile is about a kilobyte; a file far larger is not one and is not read whole.
    static constexpr qint64 kMaxFileBytes = qint64{64} * 1024;

    struct PackConfig {
        int chemistry = 1;  // module library code 1..10
        int capacityMah = 0;
        int series = 0;
        int parallel = 0;

        friend bool operator==(const PackConfig& a, const PackConfig& b) {
            return a.chemistry == b.chemistry && a.capacityMah == b.capacityMah && a.series == b.series &&
                   a.parallel == b.parallel;
        }
    };

    // One field whose value the module holds differently from what the profile would write.
    struct Difference {
        QString key;  // "pack.series", "protection.ov", …
        QString label;
        QString current;
        QString profile;

        friend bool operator==(const Difference& a, const Difference& b) {
            return a.key == b.key && a.label == b.label && a.current == b.current && a.profile == b.profile;
        }
    };

    // The library label of `pack.chemistry` as the module named it; only for people reading the file and
    // the difference texts, the code decides.
    QString chemistryLabel;
    QString firmware;   // empty when the module did not say
    QDateTime savedAt;  // written in UTC to the second
    PackConfig pack;
    // capMah is kept as given rather than rounded to the module's 0.1 Ah, so a file reads back unchanged.
    ProtectionRules::FormValues protection;

    // The `firmware` text of a module known only by the protocol version of its heartbeat, written
    // alike by the window and the command line.
    [[nodiscard]] static QString firmwareOfProtocol(int version);

    // The twelve thresholds keyed as the safety form and writeProt take them.
    [[nodiscard]] QVariantMap protectionMap() const;
    void setProtection(const BmsFrame::ProtParams& p);

    // Indented UTF-8 JSON with the keys in a fixed order, so two saves of the same pack diff cleanly.
    [[nodiscard]] QByteArray toJson() const;
    // The profile in `bytes`, or nothing with the reason in `error` (cleared on success).
    [[nodiscard]] static std::optional<PackProfile> fromJson(const QByteArray& bytes, QString* error);

    // The settings that differ, pack configuration first, then the thresholds in payload order. The
    // firmware and time stamp are not settings and never count as a difference; capacities count only
    // when the module would store them differently (it keeps 0.1 Ah).
    [[nodiscard]] static QList<Difference> compare(const PackProfile& current, const PackProfile& profile);
    // The fields a pack configuration read back after a write differs in from what was written, as
    // "label 写 a / 读 b" parts; empty when the module took it as sent (the capacity in its 0.1 Ah).
    [[nodiscard]] static QStringList readBackDifferences(const PackConfig& written,
                                                         const BmsFrame::PackReport& read);
    // Whether `differences` has a row of the pack configuration, or of the thresholds.
    [[nodiscard]] static bool packDiffers(const QList<Difference>& differences);
    [[nodiscard]] static bool protectionDiffers(const QList<Difference>& differences);

    friend bool operator==(const PackProfile& a, const PackProfile& b);
};
