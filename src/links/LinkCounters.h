// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// What one link has received since it was made, counted where the bytes arrive. Each link fills the
// figures that apply to it and leaves the others at 0.
struct LinkCounters {
    quint64 bytesReceived = 0;
    quint64 framesAccepted = 0;  // frames that passed their CRC
    quint64 crcFailures = 0;     // frame headers whose frame failed its CRC
    quint64 discardedBytes = 0;  // bytes dropped without being part of anything delivered
    quint64 modbusAccepted = 0;  // register replies that passed their CRC
    quint64 modbusRejected = 0;  // damaged replies and exception replies
    quint64 mqttAccepted = 0;    // messages that were telemetry records
    quint64 mqttDropped = 0;     // messages that were not
};
