// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Shared by the fuzz targets: an invariant that fails aborts, so libFuzzer keeps the input and the
// replay test fails; the text says which invariant it was.
namespace Fuzz {

inline void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "fuzz invariant failed: %s\n", what);
    std::abort();
}

// Reads the front of the input as parameters; reading past the end gives zeros, so every input is usable.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }
    // Everything not yet read.
    [[nodiscard]] QByteArray rest() const {
        return m_pos < m_size
                   ? QByteArray(reinterpret_cast<const char*>(m_data + m_pos), qsizetype(m_size - m_pos))
                   : QByteArray();
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

// Cuts `stream` into consecutive pieces whose sizes cycle through `sizes` (each at least 1). The pieces
// share the stream's bytes, which must outlive them: copying each piece made the allocator, not the code
// under test, the fuzzers' main cost.
inline QList<QByteArray> chunks(const QByteArray& stream, const QList<qsizetype>& sizes) {
    QList<QByteArray> out;
    qsizetype pos = 0;
    for (qsizetype i = 0; pos < stream.size(); ++i) {
        const qsizetype want =
            sizes.isEmpty() ? stream.size() : qMax<qsizetype>(1, sizes.at(i % sizes.size()));
        const qsizetype n = qMin(want, stream.size() - pos);
        out.append(QByteArray::fromRawData(stream.constData() + pos, n));
        pos += n;
    }
    return out;
}

}  // namespace Fuzz
