// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <random>

// Spoils the line the way a bad cable or a noisy adapter does: random garbage bytes and false AA 55
// headers between frames, and single bit flips inside frames. Seeded, so a run can be repeated.
class NoiseInjector final {
public:
    explicit NoiseInjector(quint32 seed = 1);

    // Expected noise events per byte sent, 0..kMaxRate; returns false (and keeps the rate) outside that.
    bool setRate(double eventsPerByte);
    [[nodiscard]] double rate() const { return m_rate; }
    void reseed(quint32 seed) { m_rng.seed(seed); }

    static constexpr double kMaxRate = 0.5;

    struct Output {
        QByteArray before;  // noise to send in front of the frame
        QByteArray frame;   // the frame, possibly with bit flips
        bool damaged = false;
    };
    // Each byte of `frame` draws one event with probability rate(): garbage or a false header in front
    // of the frame (which stays intact), or a flipped bit in that byte (which damages it).
    [[nodiscard]] Output apply(const QByteArray& frame);

private:
    quint32 below(quint32 n) { return m_rng() % n; }

    std::mt19937 m_rng;
    double m_rate = 0;
    quint32 m_threshold = 0;  // an event happens when a 32-bit draw is below this
};
