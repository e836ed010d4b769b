// SPDX-License-Identifier: MIT
#include "CellCsvExport.h"

#include <QBuffer>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "CellRecordRing.h"

namespace {

// A full ring is 65535 rows of up to 32 cells: about 2.5 million numbers and 20 MB of text. Formatting
// them through the general number and date routines would cost many times the write itself, so the
// numbers and dates take a short path that produces the same text, and the general routines remain for
// what the short path cannot prove right.

constexpr qsizetype kChunkBytes = 1 << 20;
// No row can be longer: every number is a float (at most 39 integer digits) or a sum of 32 of them, and
// a date text is short.
constexpr qsizetype kMaxRowBytes = 4096;
constexpr qsizetype kMaxNumberBytes = 64;

// Below 2^52 a double's integer part and fraction split exactly.
constexpr double kShortPathLimit = 4503599627370496.0;

// "00" … "99": two digits per step halves the divisions.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* putPair(char* p, unsigned v) {
    std::memcpy(p, kDigitPairs + 2 * size_t(v), 2);
    return p + 2;
}

char* putUnsigned(char* p, quint64 v) {
    if (v < 10) {
        *p = char('0' + v);
        return p + 1;
    }
    if (v < 100) return putPair(p, unsigned(v));
    char digits[20];
    char* end = digits + sizeof digits;
    char* d = end;
    while (v >= 100) {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * (v % 100), 2);
        v /= 100;
    }
    if (v < 10) {
        *--d = char('0' + v);
    } else {
        d -= 2;
        std::memcpy(d, kDigitPairs + 2 * v, 2);
    }
    std::memcpy(p, d, size_t(end - d));
    return p + (end - d);
}

template <int Decimals>
struct Scale;
template <>
struct Scale<1> {
    static constexpr double kFactor = 10.0;
    static constexpr quint64 kDivisor = 10;
};
template <>
struct Scale<2> {
    static constexpr double kFactor = 100.0;
    static constexpr quint64 kDivisor = 100;
};
template <>
struct Scale<3> {
    static constexpr double kFactor = 1000.0;
    static constexpr quint64 kDivisor = 1000;
};

// `scaled` is the exact magnitude times 10^Decimals (below kShortPathLimit). Rounds half away from zero
// and places the decimal point: what QByteArray::number(value, 'f', Decimals) prints.
template <int Decimals>
char* putScaled(char* p, bool negative, double scaled) {
    auto whole = quint64(scaled);
    if (scaled - double(whole) >= 0.5) ++whole;
    if (negative) *p++ = '-';
    const quint64 intPart = whole / Scale<Decimals>::kDivisor;
    const auto frac = unsigned(whole % Scale<Decimals>::kDivisor);
    p = putUnsigned(p, intPart);
    *p++ = '.';
    if constexpr (Decimals == 1) {
        *p++ = char('0' + frac);
    } else if constexpr (Decimals == 2) {
        p = putPair(p, frac);
    } else {
        *p++ = char('0' + frac / 100);
        p = putPair(p, frac % 100);
    }
    return p;
}

char* putGeneral(char* p, double value, int decimals) {
    const QByteArray text = QByteArray::number(value, 'f', decimals);
    std::memcpy(p, text.constData(), size_t(text.size()));
    return p + text.size();
}

// "0.000" … "9.999" back to back: cell voltages are almost all of the export's numbers and all lie in
// this range, so each becomes one five-byte copy.
constexpr size_t kMilliCount = 10000;
constexpr std::array<char, 5 * kMilliCount> makeMilliTexts() {
    std::array<char, 5 * kMilliCount> texts{};
    for (size_t v = 0; v < kMilliCount; ++v) {
        char* text = texts.data() + 5 * v;
        text[0] = char('0' + v / 1000);
        text[1] = '.';
        text[2] = char('0' + v / 100 % 10);
        text[3] = char('0' + v / 10 % 10);
        text[4] = char('0' + v % 10);
    }
    return texts;
}
constexpr std::array<char, 5 * kMilliCount> kMilliTexts = makeMilliTexts();

// A float widened to double times 10, 100 or 1000 is exact (24 + 10 significant bits fit in 53), so the
// rounding sees the true value and matches the general routine, ties included.

// The common case of three decimals, |value| < 9.9995: one five-byte copy. False (nothing written) for
// any other value. Makes no call, so a loop around it keeps its running values in registers.
inline bool putMilli(char*& p, float value) {
    const double v = value;
    const double scaled = std::fabs(v) * 1000.0;
    if (!(scaled < kMilliCount - 0.5)) return false;  // would round above 9999; also NaN
    auto whole = unsigned(scaled);
    if (scaled - double(whole) >= 0.5) ++whole;
    if (v < 0) *p++ = '-';
    std::memcpy(p, kMilliTexts.data() + 5 * size_t(whole), 5);
    p += 5;
    return true;
}

template <int Decimals>
char* putFloat(char* p, float value) {
    if constexpr (Decimals == 3) {
        if (putMilli(p, value)) return p;
    }
    const double v = value;
    const double scaled = std::fabs(v) * Scale<Decimals>::kFactor;
    if (!(scaled < kShortPathLimit)) return putGeneral(p, v, Decimals);  // also NaN and infinities
    return putScaled<Decimals>(p, v < 0, scaled);
}

// A double times 10^Decimals is exact only sometimes: the short path is taken when it is. With the
// lowest ten bits of the significand clear at most 43 significant bits are left, and times 10, 100 or
// 1000 (at most 10 more) that still fits: the pack voltage, a sum of float cells, almost always passes
// this cheap test. Other values ask the fused multiply-add for the rounding error of the product.
template <int Decimals>
char* putDouble(char* p, double value) {
    const double magnitude = std::fabs(value);
    const double scaled = magnitude * Scale<Decimals>::kFactor;
    if (!(scaled < kShortPathLimit)) return putGeneral(p, value, Decimals);  // also NaN and infinities
    quint64 bits;
    std::memcpy(&bits, &magnitude, sizeof bits);
    const bool exact = (bits & 0x3FF) == 0 || std::fma(magnitude, Scale<Decimals>::kFactor, -scaled) == 0;
    if (!exact) return putGeneral(p, value, Decimals);
    return putScaled<Decimals>(p, value < 0, scaled);
}

char* put2(char* p, int v) {
    *p++ = char('0' + v / 10);
    *p++ = char('0' + v % 10);
    return p;
}

qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// "yyyy-MM-dd HH:mm:ss" in local time. Asking the system for a local time costs microseconds (it checks
// the zone file each time), so the offset from UTC is looked up at both ends of each UTC hour and used
// for the whole hour when it is the same at both: offsets change a few times a year at most, never twice
// within an hour. An hour with a change in it goes through the general routine record by record.
class LocalTimeWriter {
public:
    char* put(char* p, qint64 ms) {
        ms = std::clamp(ms, CellCsvExport::kEarliestTimeMs, CellCsvExport::kLatestTimeMs);
        const qint64 hour = floorDiv(ms, kHourMs);
        if (hour != m_hour) {
            m_hour = hour;
            const int first = offsetAt(hour * kHourMs);
            m_offsetKnown = first == offsetAt(hour * kHourMs + kHourMs - 1);
            m_offsetMs = qint64(first) * 1000;
        }
        if (m_offsetKnown) {
            const qint64 local = ms + m_offsetMs;
            const qint64 days = floorDiv(local, 86400000);
            const int secOfDay = int((local - days * 86400000) / 1000);
            if (days != m_days) {
                m_days = days;
                int year = 0, month = 0, day = 0;
                QDate::fromJulianDay(days + kJulianDayOfEpoch).getDate(&year, &month, &day);
                m_dateKnown = year >= 0 && year <= 9999;
                char* d = m_date;
                d = put2(d, year / 100);
                d = put2(d, year % 100);
                *d++ = '-';
                d = put2(d, month);
                *d++ = '-';
                d = put2(d, day);
                *d = ' ';
            }
            if (m_dateKnown) {
                std::memcpy(p, m_date, sizeof m_date);
                p += sizeof m_date;
                p = put2(p, secOfDay / 3600);
                *p++ = ':';
                p = put2(p, secOfDay / 60 % 60);
                *p++ = ':';
                return put2(p, secOfDay % 60);
            }
        }
        const QByteArray text = general(ms);
        std::memcpy(p, text.constData(), size_t(text.size()));
        return p + text.size();
    }

    static QByteArray general(qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
    }

private:
    static constexpr qint64 kJulianDayOfEpoch = 2440588;  // 1970-01-01
    static constexpr qint64 kHourMs = 3600000;

    static int offsetAt(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).offsetFromUtc(); }

    qint64 m_hour = std::numeric_limits<qint64>::min();
    qint64 m_offsetMs = 0;
    bool m_offsetKnown = false;
    // "yyyy-MM-dd " of local day m_days, when the year has four digits.
    qint64 m_days = std::numeric_limits<qint64>::min();
    char m_date[11] = {};
    bool m_dateKnown = false;
};

float floatAt(const uchar* slot, int offset) {
    const quint32 bits = qFromLittleEndian<quint32>(slot + offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct SourceLabel {
    const char* text;
    size_t size;
};
// Indexed by the stored source code; anything else reads as the simulation, as it always has.
constexpr SourceLabel kSourceLabels[] = {
    {"模拟", sizeof "模拟" - 1},
    {"串口", sizeof "串口" - 1},
    {"MQTT", sizeof "MQTT" - 1},
    {"BLE", sizeof "BLE" - 1},
};

// One row, "\n" included, from a record's stored bytes: the export and the command line's appended rows
// are the same text. At most kMaxRowBytes; `time` carries its look-ups from row to row.
inline char* putRow(char* p, const uchar* slot, int k, LocalTimeWriter& time) {
    // The cell columns are formatted first, aside, in the same pass that adds up the pack voltage:
    // the sum is one long chain of dependent additions, and the formatting fills its waits.
    // A cell outside the short path is rare: the loop only notes it, and the row's cells are then
    // formatted again the general way, so the loop itself calls nothing.
    char cellText[kMaxRowBytes];
    char packText[kMaxNumberBytes];
    char* cellsEnd = cellText;
    double pack = 0;
    bool allShort = true;
    for (int c = 0; c < k; ++c) {
        const float cell = floatAt(slot, 8 + 4 * c);
        pack += double(cell);
        *cellsEnd++ = ',';
        allShort = putMilli(cellsEnd, cell) && allShort;
    }
    // Formatted at once, so the sum lives across no call and stays in a register.
    char* const packEnd = putDouble<3>(packText, pack);
    if (!allShort) {
        cellsEnd = cellText;
        for (int c = 0; c < k; ++c) {
            *cellsEnd++ = ',';
            cellsEnd = putFloat<3>(cellsEnd, floatAt(slot, 8 + 4 * c));
        }
    }
    p = time.put(p, qFromLittleEndian<qint64>(slot));
    *p++ = ',';
    std::memcpy(p, packText, size_t(packEnd - packText));
    p += packEnd - packText;
    *p++ = ',';
    p = putFloat<2>(p, floatAt(slot, 136));  // current
    *p++ = ',';
    p = putFloat<1>(p, floatAt(slot, 140));  // temperature
    *p++ = ',';
    p = putFloat<1>(p, floatAt(slot, 144));  // SOC
    *p++ = ',';
    p = putFloat<1>(p, floatAt(slot, 148));  // SOH
    *p++ = ',';
    p = putFloat<1>(p, floatAt(slot, 152));  // internal resistance
    std::memcpy(p, cellText, size_t(cellsEnd - cellText));
    p += cellsEnd - cellText;
    *p++ = ',';
    const SourceLabel& label = kSourceLabels[slot[156] <= 3 ? slot[156] : 0];
    std::memcpy(p, label.text, label.size);
    p += label.size;
    *p++ = '\n';
    return p;
}

}  // namespace

namespace CellCsvExport {

QString fileName(qint64 nowMs) {
    return QStringLiteral("KestrelonBMS_cells_%1.csv")
        .arg(QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyyMMdd_HHmmss")));
}

QStringList candidateDirs(const QStringList& platformDirs) {
    QStringList dirs;
    for (const QString& dir : platformDirs)
        if (!dir.isEmpty() && !dirs.contains(dir)) dirs.append(dir);
    return dirs;
}

int columnCount(int cellCount) { return std::clamp(cellCount, 1, CellRecord::kCells); }

QByteArray headerLine(int k) {
    QString line = QStringLiteral("时间,总压(V),电流(A),温度(°C),SOC(%),SOH(%),内阻(mΩ)");
    for (int n = 1; n <= k; ++n) line += QStringLiteral(",电芯%1(V)").arg(n);
    line += QStringLiteral(",数据源\n");
    return line.toUtf8();
}

bool writeTo(QIODevice& out, const CellRecordRing& ring, int k) {
    k = columnCount(k);
    QByteArray chunk(kChunkBytes + kMaxRowBytes, Qt::Uninitialized);
    char* const begin = chunk.data();
    char* p = begin;
    const QByteArray head = QByteArray("\xEF\xBB\xBF") + headerLine(k);
    std::memcpy(p, head.constData(), size_t(head.size()));
    p += head.size();

    LocalTimeWriter time;
    for (int i = 0; i < ring.count(); ++i) {
        if (p - begin >= kChunkBytes) {
            if (out.write(begin, p - begin) != p - begin) return false;
            p = begin;
        }
        p = putRow(p, ring.slotBytes(ring.slotOf(i)), k, time);
    }
    return out.write(begin, p - begin) == p - begin;
}

QByteArray rowText(const CellRecord& record, int k) {
    uchar slot[CellRecord::kSize];
    record.encode(slot);
    char text[kMaxRowBytes];
    LocalTimeWriter time;
    char* const end = putRow(text, slot, columnCount(k), time);
    return QByteArray(text, end - text);
}

int headerColumnCount(QByteArrayView line) {
    if (line.startsWith("\xEF\xBB\xBF")) line = line.sliced(3);
    if (line.endsWith('\n')) line.chop(1);
    if (line.endsWith('\r')) line.chop(1);
    for (int k = 1; k <= CellRecord::kCells; ++k) {
        QByteArray header = headerLine(k);
        header.chop(1);
        if (line == header) return k;
    }
    return 0;
}

QByteArray content(const CellRecordRing& ring, int k) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!writeTo(buffer, ring, k)) return {};
    return bytes;
}

Result write(const QStringList& dirs, const QString& fileName, const CellRecordRing& ring, int k) {
    Result result;
    QFile file;
    bool opened = false;
    for (const QString& dir : dirs) {
        QDir().mkpath(dir);
        file.setFileName(dir + QLatin1Char('/') + fileName);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            opened = true;
            break;
        }
        result.errorText = file.errorString();
    }
    if (!opened) return result;

    const bool written = writeTo(file, ring, k) && file.flush();
    file.close();
    if (!written || file.error() != QFileDevice::NoError) {
        result.errorText = file.errorString();
        file.remove();
        return result;
    }
    result.path = file.fileName();
    result.errorText.clear();  // an earlier candidate's failure is no longer news
    return result;
}

QByteArray fixedText(double value, int decimals) {
    char text[kMaxRowBytes];
    const auto asFloat = float(value);
    const bool isFloat = double(asFloat) == value;
    char* end = nullptr;
    switch (decimals) {
        case 1:
            end = isFloat ? putFloat<1>(text, asFloat) : putDouble<1>(text, value);
            break;
        case 2:
            end = isFloat ? putFloat<2>(text, asFloat) : putDouble<2>(text, value);
            break;
        case 3:
            end = isFloat ? putFloat<3>(text, asFloat) : putDouble<3>(text, value);
            break;
        default:
            return QByteArray::number(value, 'f', decimals);
    }
    return QByteArray(text, end - text);
}

QByteArray localTimeText(qint64 ms) {
    char text[kMaxRowBytes];
    LocalTimeWriter time;
    char* end = time.put(text, ms);
    return QByteArray(text, end - text);
}

}  // namespace CellCsvExport
