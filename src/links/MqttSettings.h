// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// Where the MQTT source finds its broker. Everything except `password` is an ordinary preference the
// model keeps in the settings store; the password lives in the credential store (SecretStore) and is
// only copied in here for the moment of connecting, so this struct must never be written out whole.
struct MqttSettings {
    static constexpr quint16 kDefaultPort = 8883;
    static constexpr char kDefaultTopic[] = "kestrelon/bms/SN20260601001/data";
    static constexpr char kDefaultUserName[] = "kestrelon-app";

    QString host;  // no built-in broker: empty until the user enters one
    quint16 port = kDefaultPort;
    QString topic = QString::fromLatin1(kDefaultTopic);
    QString userName = QString::fromLatin1(kDefaultUserName);
    // TLS with certificate verification unless the user turns it off for a broker on the local network.
    bool tls = true;
    QString password;  // secret: never persisted, logged or shown

    friend bool operator==(const MqttSettings& a, const MqttSettings& b) {
        return a.host == b.host && a.port == b.port && a.topic == b.topic && a.userName == b.userName &&
               a.tls == b.tls && a.password == b.password;
    }
    friend bool operator!=(const MqttSettings& a, const MqttSettings& b) { return !(a == b); }
};
