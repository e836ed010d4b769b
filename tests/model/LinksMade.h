// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QPointer>
#include <memory>

#include "BmsModel.h"
#include "LinkFactory.h"
#include "SerialLink.h"

// The model's real links, made for it by the suite through the model's link factory and kept here as
// they are made: a suite watches the transport it handed over (the register poll of a serial link, a
// broker link's end) instead of reaching into the model for the link it holds. Every link is the
// standard one; the kept pointers go null once the model has deleted a link.
class LinksMade {
public:
    explicit LinksMade(BmsModel& model) : m_made(std::make_shared<Made>()) {
        LinkFactory factory = LinkFactory::standard();
        // The state is shared with the factory, which the model may keep after this object is gone.
        factory.serial = [made = m_made](const QString& portName, QObject* parent) -> Link* {
            auto* link = new SerialLink(portName, parent);
            made->serial << link;
            return link;
        };
        factory.mqtt = [made = m_made, standard = factory.mqtt](const MqttSettings& settings,
                                                                const QList<QSslCertificate>& extraCa,
                                                                QObject* parent) -> Link* {
            Link* link = standard(settings, extraCa, parent);
            made->mqtt << link;
            return link;
        };
        model.session()->setLinkFactory(std::move(factory));
    }

    // Serial links made so far, and the newest of them (null before the first, or once deleted).
    [[nodiscard]] int serialCount() const { return int(m_made->serial.size()); }
    [[nodiscard]] SerialLink* lastSerial() const {
        return m_made->serial.isEmpty() ? nullptr : m_made->serial.last().data();
    }
    // The same for broker links.
    [[nodiscard]] int mqttCount() const { return int(m_made->mqtt.size()); }
    [[nodiscard]] QPointer<Link> lastMqtt() const {
        return m_made->mqtt.isEmpty() ? nullptr : m_made->mqtt.last();
    }

private:
    struct Made {
        QList<QPointer<SerialLink>> serial;
        QList<QPointer<Link>> mqtt;
    };
    std::shared_ptr<Made> m_made;
};
