// SPDX-License-Identifier: MIT
// The window's uses of the model against what the model's parts declare, read from the documents'
// sources and the meta-objects (no model is made). Every `Bms.<part>` must name a part, every
// `Bms.<part>.<name>` a property, invokable or signal of that part, and every property of a part must be
// read by some document, unless it is one the program itself reads (listed below with its reader). A
// binding to a name that moved to another part evaluates to undefined without a word at run time; this
// catches it at build time, as it catches a property left behind when nothing shows it any more.
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include "BmsModel.h"
#include "QmlSourceText.h"

namespace {

// Properties of the model's surface that no document reads, and who does.
const QMap<QString, QSet<QString>> kReadByTheProgram = {
    // What the module reported as the profile's cells and capacity: kept and stored beside capAh.
    {QStringLiteral("device"), {QStringLiteral("devCells"), QStringLiteral("devCapAh")}},
    // What manual mode commanded, beside what the module reports (chgMos …): run control's own record,
    // which its hand-back and the suites read.
    {QStringLiteral("run"),
     {QStringLiteral("chgCmd"), QStringLiteral("disCmd"), QStringLiteral("gcdCmd"),
      QStringLiteral("balCmd")}},
    // The pages send and show the part's refusal where no module can take a request, rather than
    // disabling on this flag; the suites read it.
    {QStringLiteral("link"), {QStringLiteral("canCommand")}},
};

// Invokables of the model's surface that no document calls today, and why they stay.
const QMap<QString, QSet<QString>> kAskedByTheProgram = {
    // The rated capacity is the module's report (the pack card writes it to the module); the user's own
    // figure and the clipboard are there for a page that offers them, and for the suites.
    {QStringLiteral("device"), {QStringLiteral("setDevCapAh"), QStringLiteral("copyText")}},
    // A copy of a trend on request; the pages bind the trends' own properties instead.
    {QStringLiteral("pack"), {QStringLiteral("history")}},
};

struct Use {
    QString file;
    int line = 0;
    QString part;
    QString name;  // empty for a use of the part itself
};

QList<Use> usesIn(const QString& dir) {
    static const QRegularExpression use(
        QStringLiteral("(?<![\\w.])Bms\\.([A-Za-z_]\\w*)(?:\\.([A-Za-z_]\\w*))?"));
    // A document that keeps a part in a property of its own (`property var gw: Bms.gateway`) and reads
    // it through that name.
    static const QRegularExpression alias(
        QStringLiteral("property\\s+var\\s+([A-Za-z_]\\w*)\\s*:\\s*Bms\\.([A-Za-z_]\\w*)\\s*$"),
        QRegularExpression::MultilineOption);
    QList<Use> uses;
    const QStringList files =
        QDir(dir).entryList({QStringLiteral("*.qml"), QStringLiteral("*.js")}, QDir::Files);
    for (const QString& name : files) {
        QFile file(dir + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString code = QmlSourceText::codeOnly(QString::fromUtf8(file.readAll()));
        for (auto it = use.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int line = int(code.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
            uses.append({name, line, m.captured(1), m.captured(2)});
        }
        for (auto it = alias.globalMatch(code); it.hasNext();) {
            const QRegularExpressionMatch a = it.next();
            const QRegularExpression through(QStringLiteral("(?<![\\w])") + a.captured(1) +
                                             QStringLiteral("\\.([A-Za-z_]\\w*)"));
            for (auto u = through.globalMatch(code); u.hasNext();) {
                const QRegularExpressionMatch m = u.next();
                const int line = int(code.left(m.capturedStart()).count(QLatin1Char('\n'))) + 1;
                uses.append({name, line, a.captured(2), m.captured(1)});
            }
        }
    }
    return uses;
}

// The model's parts: its constant properties holding an object, by name.
QMap<QString, const QMetaObject*> parts() {
    QMap<QString, const QMetaObject*> found;
    const QMetaObject& model = BmsModel::staticMetaObject;
    for (int i = model.propertyOffset(); i < model.propertyCount(); ++i) {
        const QMetaProperty p = model.property(i);
        if (p.isConstant() && p.metaType().metaObject())
            found.insert(QString::fromLatin1(p.name()), p.metaType().metaObject());
    }
    return found;
}

bool declares(const QMetaObject* meta, const QString& name) {
    const QByteArray n = name.toLatin1();
    if (meta->indexOfProperty(n.constData()) >= 0) return true;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        if (m.name() != n) continue;
        if (m.methodType() == QMetaMethod::Signal || m.access() == QMetaMethod::Public) return true;
    }
    return false;
}

}  // namespace

class TstQmlBindings : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        m_uses = usesIn(QStringLiteral(KBMS_QML_DIR));
        QVERIFY(m_uses.size() > 100);
        m_parts = parts();
        for (const char* expected : {"pack", "run", "link", "packConfig", "protection", "writes", "capture",
                                     "profiles", "device", "log", "alarmCenter", "records", "gateway"})
            QVERIFY2(m_parts.contains(QLatin1String(expected)), expected);
    }

    // A document names only parts, and within a part only what it declares.
    void everyUseResolves() {
        QStringList broken;
        for (const Use& use : std::as_const(m_uses)) {
            const QMetaObject* meta = m_parts.value(use.part);
            if (!meta) {
                broken.append(
                    QStringLiteral("%1:%2 Bms.%3 is no part").arg(use.file).arg(use.line).arg(use.part));
            } else if (!use.name.isEmpty() && !declares(meta, use.name)) {
                broken.append(QStringLiteral("%1:%2 Bms.%3.%4 is not declared by %5")
                                  .arg(use.file)
                                  .arg(use.line)
                                  .arg(use.part, use.name, QString::fromLatin1(meta->className())));
            }
        }
        QVERIFY2(broken.isEmpty(), qPrintable(broken.join(QLatin1Char('\n'))));
    }

    // Every invokable of a part is asked by some document, or by the program itself.
    void noInvokableUnused() {
        QMap<QString, QSet<QString>> asked;
        for (const Use& use : std::as_const(m_uses)) asked[use.part].insert(use.name);
        QStringList unused;
        for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
            const QMetaObject* meta = it.value();
            for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
                const QMetaMethod m = meta->method(i);
                if (m.methodType() != QMetaMethod::Method || m.access() != QMetaMethod::Public) continue;
                const QString name = QString::fromLatin1(m.name());
                if (asked.value(it.key()).contains(name) || kAskedByTheProgram.value(it.key()).contains(name))
                    continue;
                unused.append(it.key() + QLatin1Char('.') + name);
            }
        }
        QVERIFY2(unused.isEmpty(), qPrintable(unused.join(QLatin1Char(' '))));
    }

    // Every property of a part is shown somewhere, or read by the program itself.
    void noPropertyUnused() {
        QMap<QString, QSet<QString>> read;
        for (const Use& use : std::as_const(m_uses)) read[use.part].insert(use.name);
        QStringList unused;
        for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it) {
            const QMetaObject* meta = it.value();
            for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
                const QString name = QString::fromLatin1(meta->property(i).name());
                if (read.value(it.key()).contains(name) || kReadByTheProgram.value(it.key()).contains(name))
                    continue;
                unused.append(it.key() + QLatin1Char('.') + name);
            }
        }
        QVERIFY2(unused.isEmpty(), qPrintable(unused.join(QLatin1Char(' '))));
    }

private:
    QList<Use> m_uses;
    QMap<QString, const QMetaObject*> m_parts;
};

QTEST_GUILESS_MAIN(TstQmlBindings)
#include "tst_qmlbindings.moc"
