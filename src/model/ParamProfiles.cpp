// SPDX-License-Identifier: MIT
// Parameter profiles: what the module reported saved to a file, a file loaded and compared with the
// module field by field, and, once confirmed, written through the same writes and read-back checks as
// the forms use.
#include "ParamProfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <utility>

#include "Chemistry.h"
#include "Clock.h"
#include "CommandPath.h"
#include "InputFile.h"
#include "PackConfig.h"
#include "Protection.h"
#include "ProtectionRules.h"

namespace {

// Made when it is said, in the language shown then (a text made at load time would be made before any
// catalogue is installed).
QString needsModuleLink() {
    return QCoreApplication::translate("BmsModel", "当前数据来源不能读写模块参数（需 USB 串口或 BLE）");
}

QVariantMap packMap(const PackProfile::PackConfig& pack) {
    return {
        {QStringLiteral("chemistry"), pack.chemistry},
        {QStringLiteral("capacityMah"), pack.capacityMah},
        {QStringLiteral("series"), pack.series},
        {QStringLiteral("parallel"), pack.parallel},
    };
}

}  // namespace

ParamProfiles::ParamProfiles(PackConfig& pack, Protection& protection, CommandPath& commands, EventLog& log,
                             const Clock& clock, QString folder, Hooks hooks, QObject* parent)
    : QObject(parent),
      m_pack(pack),
      m_protection(protection),
      m_commands(commands),
      m_log(log),
      m_clock(clock),
      m_folder(std::move(folder)),
      m_hooks(std::move(hooks)) {
    m_stageTimer.setParent(this);
    m_stageTimer.setSingleShot(true);
    connect(&m_stageTimer, &QTimer::timeout, this, &ParamProfiles::onStageTimeout);
    // The difference of a loaded profile follows every report of the module.
    connect(&m_pack, &PackConfig::packChanged, this, [this] {
        if (m_loaded) emit paramProfileChanged();
    });
    connect(&m_protection, &Protection::protChanged, this, [this] {
        if (m_loaded) emit paramProfileChanged();
    });
}

QString ParamProfiles::paramProfileDir() const { return QDir::toNativeSeparators(m_folder); }

bool ParamProfiles::paramProfileComparable() const {
    return m_pack.packReported() && m_protection.protReported() && m_hooks.takesCommands();
}

QStringList ParamProfiles::paramProfileFiles() const {
    QStringList names;
    const QFileInfoList files =
        QDir(m_folder).entryInfoList({QStringLiteral("*") + QLatin1String(kSuffix)}, QDir::Files, QDir::Time);
    names.reserve(files.size());
    for (const QFileInfo& file : files) names << file.fileName();
    return names;
}

QVariantMap ParamProfiles::paramProfileInfo() const {
    if (!m_loaded) return {};
    const PackProfile& p = *m_loaded;
    return {
        {QStringLiteral("name"), m_name},
        {QStringLiteral("savedAt"), p.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("firmware"), p.firmware},
        {QStringLiteral("chemistry"), Chemistry::label(p.pack.chemistry)},
    };
}

QVariantList ParamProfiles::paramProfileDiff() const {
    QVariantList rows;
    if (!m_loaded || !paramProfileComparable()) return rows;
    // The file's own chemistry label is for people reading it; the difference names the code the
    // module will be given, in this program's words.
    PackProfile profile = *m_loaded;
    profile.chemistryLabel = Chemistry::label(profile.pack.chemistry);
    for (const PackProfile::Difference& d : PackProfile::compare(moduleProfile(), profile)) {
        rows.append(QVariantMap{{QStringLiteral("key"), d.key},
                                {QStringLiteral("label"), d.label},
                                {QStringLiteral("current"), d.current},
                                {QStringLiteral("profile"), d.profile}});
    }
    return rows;
}

QVariantMap ParamProfiles::paramProfileForm() const {
    if (!m_loaded) return {};
    return {{QStringLiteral("pack"), packMap(m_loaded->pack)},
            {QStringLiteral("protection"), m_loaded->protectionMap()}};
}

PackProfile ParamProfiles::moduleProfile() const {
    PackProfile p;
    // The file keeps the library's own name, whatever the window shows.
    p.chemistryLabel = Chemistry::label(m_pack.packChemType());
    p.firmware =
        m_moduleProtocolVersion != 0 ? PackProfile::firmwareOfProtocol(m_moduleProtocolVersion) : QString();
    p.savedAt = QDateTime::fromSecsSinceEpoch(m_clock.nowMs() / 1000, Qt::UTC);
    p.pack = m_pack.config();
    p.setProtection(m_protection.values());
    return p;
}

QString ParamProfiles::resolvePath(const QString& name, QString* error) const {
    const QString given = name.trimmed();
    if (given.isEmpty()) {
        *error = QCoreApplication::translate("BmsModel", "请输入配置文件名称");
        return {};
    }
    const QString suffix = QLatin1String(kSuffix);
    const QString withSuffix = given.endsWith(suffix, Qt::CaseInsensitive) ? given : given + suffix;
    // A full path is the user's own choice of place; a bare name stays inside the profile folder.
    if (QDir::isAbsolutePath(given)) return QDir::cleanPath(withSuffix);
    if (given.contains(QLatin1Char('/')) || given.contains(QLatin1Char('\\')) ||
        given.startsWith(QLatin1Char('.'))) {
        *error = QCoreApplication::translate("BmsModel", "配置文件名称不能含路径分隔符或以「.」开头：%1")
                     .arg(given);
        return {};
    }
    return m_folder + QLatin1Char('/') + withSuffix;
}

QString ParamProfiles::paramProfileOutcome() const {
    switch (m_outcome) {
        case Outcome::Ok:
            return QStringLiteral("ok");
        case Outcome::Failed:
            return QStringLiteral("failed");
        case Outcome::None:
            break;
    }
    return {};
}

void ParamProfiles::setStatus(const QString& text, Outcome outcome, bool log, EventLog::Level level) {
    m_status = text;
    m_outcome = outcome;
    if (log) m_log.log(text, level);
    emit paramProfileChanged();
}

bool ParamProfiles::saveParamProfile(const QString& name) {
    if (m_hooks.simulated()) {
        setStatus(QCoreApplication::translate("BmsModel", "保存失败：模拟数据源下无模块参数可保存"),
                  Outcome::Failed);
        return false;
    }
    if (!m_pack.packReported() || !m_protection.protReported()) {
        setStatus(m_hooks.takesCommands()
                      ? QCoreApplication::translate(
                            "BmsModel", "保存失败：请先读取模块的电芯组参数（0x21）和保护参数（0x24）")
                      : QCoreApplication::translate("BmsModel", "保存失败：") + needsModuleLink(),
                  Outcome::Failed);
        return false;
    }
    QString error;
    const QString path = resolvePath(name, &error);
    if (path.isEmpty()) {
        setStatus(QCoreApplication::translate("BmsModel", "保存失败：") + error, Outcome::Failed);
        return false;
    }
    if (QFileInfo::exists(path)) {
        setStatus(QCoreApplication::translate("BmsModel", "保存失败：已有同名配置文件 %1，请换一个名称")
                      .arg(QFileInfo(path).fileName()),
                  Outcome::Failed);
        return false;
    }
    const PackProfile profile = moduleProfile();
    const QByteArray bytes = profile.toJson();
    // What the module reports while unconfigured (0 series, an unknown chemistry) could never be
    // loaded again, so such a file is not written in the first place.
    QString refusal;
    if (!PackProfile::fromJson(bytes, &refusal)) {
        setStatus(QCoreApplication::translate("BmsModel", "保存失败：模块当前参数不完整——") + refusal,
                  Outcome::Failed);
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        setStatus(QCoreApplication::translate("BmsModel", "保存失败：%1（%2）").arg(file.errorString(), path),
                  Outcome::Failed);
        return false;
    }
    setStatus(
        QCoreApplication::translate("BmsModel", "已保存配置文件：%1").arg(QDir::toNativeSeparators(path)),
        Outcome::Ok);
    return true;
}

bool ParamProfiles::loadParamProfile(const QString& name) {
    if (paramProfileApplying()) {
        setStatus(QCoreApplication::translate("BmsModel", "未载入：上一个配置文件仍在写入"), Outcome::Failed);
        return false;
    }
    QString error;
    const QString path = resolvePath(name, &error);
    if (path.isEmpty()) {
        setStatus(QCoreApplication::translate("BmsModel", "未载入：") + error, Outcome::Failed);
        return false;
    }
    QFile file;
    if (const InputFile::Opened opened = InputFile::openForReading(file, path, InputFile::Accept::Regular);
        !opened.ok) {
        setStatus(QCoreApplication::translate("BmsModel", "未载入：无法打开 %1（%2）")
                      .arg(path, opened.systemError.isEmpty()
                                     ? QCoreApplication::translate("BmsModel", "是%1，不是普通文件")
                                           .arg(InputFile::kindTextZh(opened.kind))
                                     : opened.systemError),
                  Outcome::Failed);
        return false;
    }
    if (file.size() > kMaxBytes) {
        setStatus(QCoreApplication::translate("BmsModel", "未载入：%1 过大（%2 字节），不是配置文件")
                      .arg(QFileInfo(path).fileName())
                      .arg(file.size()),
                  Outcome::Failed);
        return false;
    }
    std::optional<PackProfile> profile = PackProfile::fromJson(file.read(kMaxBytes), &error);
    if (!profile) {
        setStatus(
            QCoreApplication::translate("BmsModel", "未载入 %1：%2").arg(QFileInfo(path).fileName(), error),
            Outcome::Failed);
        return false;
    }

    m_loaded = std::move(profile);
    m_name = QFileInfo(path).fileName();
    emit paramProfileLoaded();
    if (m_hooks.simulated()) {
        setStatus(
            QCoreApplication::translate("BmsModel", "已载入 %1：模拟数据源下无模块可比较或写入").arg(m_name),
            Outcome::None);
    } else if (!m_hooks.takesCommands()) {
        setStatus(QCoreApplication::translate("BmsModel", "已载入 %1：").arg(m_name) + needsModuleLink(),
                  Outcome::None);
    } else if (!paramProfileComparable()) {
        // The comparison needs both reports; they are asked for now and the difference follows them.
        if (!m_pack.packReported()) m_pack.queryPackConfig();
        if (!m_protection.protReported()) m_protection.readProt();
        setStatus(
            QCoreApplication::translate("BmsModel", "已载入 %1：正在读取模块当前参数以比较…").arg(m_name),
            Outcome::None);
    } else {
        const qsizetype n = paramProfileDiff().size();
        setStatus(
            n == 0 ? QCoreApplication::translate("BmsModel", "已载入 %1：与模块当前参数一致").arg(m_name)
                   : QCoreApplication::translate("BmsModel", "已载入 %1：%2 项与模块不同，请核对后确认写入")
                         .arg(m_name)
                         .arg(n),
            Outcome::None);
    }
    return true;
}

void ParamProfiles::cancelParamProfile() {
    if (!m_loaded || paramProfileApplying()) return;
    const QString name = m_name;
    m_loaded.reset();
    setStatus(QCoreApplication::translate("BmsModel", "已取消写入配置文件 %1").arg(name), Outcome::None);
    showModuleValuesInForms();
}

void ParamProfiles::showModuleValuesInForms() {
    m_pack.showAgain();
    m_protection.showAgain();
}

bool ParamProfiles::applyParamProfile() {
    QString refusal;
    if (!m_loaded) {
        refusal = QCoreApplication::translate("BmsModel", "没有待写入的配置文件");
    } else if (paramProfileApplying()) {
        refusal = QCoreApplication::translate("BmsModel", "配置文件正在写入");
    } else if (m_hooks.simulated()) {
        refusal = QCoreApplication::translate("BmsModel", "模拟数据源下无模块可写");
    } else if (!m_hooks.takesCommands()) {
        refusal = needsModuleLink();
    } else if (!paramProfileComparable()) {
        refusal = QCoreApplication::translate("BmsModel", "模块当前参数尚未读回，暂不能写入");
    } else if (m_hooks.writeRunning()) {
        refusal = QCoreApplication::translate("BmsModel", "上一次写入尚未完成，请稍候");
    } else if (!m_commands.canSend()) {
        refusal = m_commands.refusalText();
    }
    if (!refusal.isEmpty()) {
        setStatus(QCoreApplication::translate("BmsModel", "未写入配置文件：") + refusal, Outcome::Failed);
        return false;
    }
    if (paramProfileDiff().isEmpty()) {
        finish(QCoreApplication::translate("BmsModel", "模块参数与配置文件 %1 一致，无需写入").arg(m_name),
               Outcome::None);
        return true;
    }

    m_generation = m_hooks.linkGeneration();
    const PackProfile::PackConfig& pack = m_loaded->pack;
    if (PackProfile::packDiffers(PackProfile::compare(moduleProfile(), *m_loaded))) {
        m_stage = Stage::PackWrite;
        setStatus(QCoreApplication::translate("BmsModel", "正在写入配置文件 %1：基础参数…").arg(m_name),
                  Outcome::None, false);
        if (!m_hooks.startPackWrite(pack)) {
            finish(QCoreApplication::translate("BmsModel", "配置文件写入失败：基础参数未下发——") +
                       m_pack.packStatus(),
                   Outcome::Failed);
            return false;
        }
        // The write job ends in its own time; its outcome moves the profile on.
        return true;
    }
    return writeThresholds();
}

bool ParamProfiles::writeThresholds() {
    const PackProfile& profile = *m_loaded;
    if (!PackProfile::protectionDiffers(PackProfile::compare(moduleProfile(), profile))) {
        finish(QCoreApplication::translate("BmsModel", "配置文件已写入并核对：%1").arg(m_name), Outcome::Ok);
        return true;
    }
    m_stage = Stage::ProtWrite;
    setStatus(QCoreApplication::translate("BmsModel", "正在写入配置文件 %1：保护参数…").arg(m_name),
              Outcome::None, false);
    // Checked as the form's writes are: a profile is outside input.
    const ProtectionRules::FormValues form = ProtectionRules::fromMap(profile.protectionMap());
    const QString failure = ProtectionRules::check(form);
    if (!failure.isEmpty())
        m_protection.setStatus(QCoreApplication::translate("BmsModel", "未下发：") + failure, true);
    if (!failure.isEmpty() || !m_protection.startWrite(form)) {
        finish(QCoreApplication::translate("BmsModel", "配置文件写入失败：保护参数未下发——") +
                   m_protection.protStatus(),
               Outcome::Failed);
        return false;
    }
    return true;
}

void ParamProfiles::onPackVerified(bool matched, const QString& outcome) {
    if (m_stage != Stage::PackWrite) return;
    if (!matched) {
        finish(QCoreApplication::translate("BmsModel", "配置文件写入中止（基础参数）：%1；保护参数未写")
                   .arg(outcome),
               Outcome::Failed);
        return;
    }
    // A new chemistry or capacity may have brought the module's library thresholds with it.
    m_stage = Stage::ProtRead;
    m_protection.readProt();
    guardStage();
}

void ParamProfiles::onProtReport() {
    if (m_stage == Stage::ProtRead) writeThresholds();
}

void ParamProfiles::onProtVerified(bool matched, const QString& outcome) {
    if (m_stage != Stage::ProtWrite) return;
    finish(matched ? QCoreApplication::translate("BmsModel", "配置文件已写入并核对：%1").arg(m_name)
                   : QCoreApplication::translate("BmsModel", "配置文件写入未完成（保护参数）：") + outcome,
           matched ? Outcome::Ok : Outcome::Failed);
}

void ParamProfiles::finish(const QString& text, Outcome outcome, EventLog::Level level) {
    m_stage = Stage::Idle;
    m_stageTimer.stop();
    m_loaded.reset();
    setStatus(text, outcome, true, level);
    // Whatever came of it, the forms show what the module holds from now on.
    showModuleValuesInForms();
}

void ParamProfiles::abandonWrite() {
    if (paramProfileApplying())
        finish(QCoreApplication::translate("BmsModel", "配置文件写入中断：连接已切换，请读取后核对模块参数"),
               Outcome::Failed);
}

void ParamProfiles::endWriteOnLinkDrop() {
    if (paramProfileApplying())
        finish(QCoreApplication::translate("BmsModel",
                                           "配置文件写入中断：连接已断开，请重新连接后读取核对模块参数"),
               Outcome::Failed, EventLog::Level::Warn);
}

void ParamProfiles::guardStage() { m_stageTimer.start(m_stageLimitMs); }

void ParamProfiles::onStageTimeout() {
    if (!paramProfileApplying()) return;
    finish(
        m_generation != m_hooks.linkGeneration()
            ? QCoreApplication::translate("BmsModel", "配置文件写入中断：连接已切换，请读取后核对模块参数")
            : QCoreApplication::translate("BmsModel", "配置文件写入未完成：模块未在时限内回读，请读取后核对"),
        Outcome::Failed);
}
