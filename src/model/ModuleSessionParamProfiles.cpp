// SPDX-License-Identifier: MIT
// Parameter profiles: what the module reported saved to a file, a file loaded and compared with the
// module field by field, and, once confirmed, written through the same writes and read-back checks as
// the forms use.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "Chemistry.h"
#include "InputFile.h"
#include "ModuleSession.h"

namespace {

const QString kNeedsModuleLink =
    QCoreApplication::translate("BmsModel", "当前数据来源不能读写模块参数（需 USB 串口或 BLE）");

QVariantMap packMap(const PackProfile::PackConfig& pack) {
    return {
        {QStringLiteral("chemistry"), pack.chemistry},
        {QStringLiteral("capacityMah"), pack.capacityMah},
        {QStringLiteral("series"), pack.series},
        {QStringLiteral("parallel"), pack.parallel},
    };
}

}  // namespace

QStringList ModuleSession::paramProfileFiles() const {
    QStringList names;
    const QFileInfoList files = QDir(paramProfileFolder())
                                    .entryInfoList({QStringLiteral("*") + QLatin1String(kParamProfileSuffix)},
                                                   QDir::Files, QDir::Time);
    names.reserve(files.size());
    for (const QFileInfo& file : files) names << file.fileName();
    return names;
}

QVariantMap ModuleSession::paramProfileInfo() const {
    if (!m_paramProfile.loaded) return {};
    const PackProfile& p = *m_paramProfile.loaded;
    return {
        {QStringLiteral("name"), m_paramProfile.name},
        {QStringLiteral("savedAt"), p.savedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))},
        {QStringLiteral("firmware"), p.firmware},
        {QStringLiteral("chemistry"), Chemistry::label(p.pack.chemistry)},
    };
}

QVariantList ModuleSession::paramProfileDiff() const {
    QVariantList rows;
    if (!m_paramProfile.loaded || !paramProfileComparable()) return rows;
    // The file's own chemistry label is for people reading it; the difference names the code the
    // module will be given, in this program's words.
    PackProfile profile = *m_paramProfile.loaded;
    profile.chemistryLabel = Chemistry::label(profile.pack.chemistry);
    for (const PackProfile::Difference& d : PackProfile::compare(moduleProfile(), profile)) {
        rows.append(QVariantMap{{QStringLiteral("key"), d.key},
                                {QStringLiteral("label"), d.label},
                                {QStringLiteral("current"), d.current},
                                {QStringLiteral("profile"), d.profile}});
    }
    return rows;
}

QVariantMap ModuleSession::paramProfileForm() const {
    if (!m_paramProfile.loaded) return {};
    return {{QStringLiteral("pack"), packMap(m_paramProfile.loaded->pack)},
            {QStringLiteral("protection"), m_paramProfile.loaded->protectionMap()}};
}

PackProfile ModuleSession::moduleProfile() const {
    PackProfile p;
    p.chemistryLabel = m_packConfig->packChemLabel();
    p.firmware =
        m_moduleProtocolVersion != 0 ? PackProfile::firmwareOfProtocol(m_moduleProtocolVersion) : QString();
    p.savedAt = QDateTime::fromSecsSinceEpoch(nowMs() / 1000, Qt::UTC);
    p.pack = m_packConfig->config();
    p.setProtection(m_protection->values());
    return p;
}

QString ModuleSession::resolveParamProfilePath(const QString& name, QString* error) const {
    const QString given = name.trimmed();
    if (given.isEmpty()) {
        *error = QCoreApplication::translate("BmsModel", "请输入配置文件名称");
        return {};
    }
    const QString suffix = QLatin1String(kParamProfileSuffix);
    const QString withSuffix = given.endsWith(suffix, Qt::CaseInsensitive) ? given : given + suffix;
    // A full path is the user's own choice of place; a bare name stays inside the profile folder.
    if (QDir::isAbsolutePath(given)) return QDir::cleanPath(withSuffix);
    if (given.contains(QLatin1Char('/')) || given.contains(QLatin1Char('\\')) ||
        given.startsWith(QLatin1Char('.'))) {
        *error = QCoreApplication::translate("BmsModel", "配置文件名称不能含路径分隔符或以「.」开头：%1")
                     .arg(given);
        return {};
    }
    return paramProfileFolder() + QLatin1Char('/') + withSuffix;
}

QString ModuleSession::paramProfileOutcome() const {
    switch (m_paramProfile.outcome) {
        case ProfileOutcome::Ok:
            return QStringLiteral("ok");
        case ProfileOutcome::Failed:
            return QStringLiteral("failed");
        case ProfileOutcome::None:
            break;
    }
    return {};
}

void ModuleSession::setParamProfileStatus(const QString& text, ProfileOutcome outcome, bool log,
                                          EventLog::Level level) {
    m_paramProfile.status = text;
    m_paramProfile.outcome = outcome;
    if (log) logEvent(text, level);
    emit paramProfileChanged();
}

bool ModuleSession::saveParamProfile(const QString& name) {
    if (m_linkView->simulating()) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "保存失败：模拟数据源下无模块参数可保存"),
            ProfileOutcome::Failed);
        return false;
    }
    if (!m_packConfig->packReported() || !m_protection->protReported()) {
        setParamProfileStatus(
            sourceTakesCommands()
                ? QCoreApplication::translate("BmsModel",
                                              "保存失败：请先读取模块的电芯组参数（0x21）和保护参数（0x24）")
                : QCoreApplication::translate("BmsModel", "保存失败：") + kNeedsModuleLink,
            ProfileOutcome::Failed);
        return false;
    }
    QString error;
    const QString path = resolveParamProfilePath(name, &error);
    if (path.isEmpty()) {
        setParamProfileStatus(QCoreApplication::translate("BmsModel", "保存失败：") + error,
                              ProfileOutcome::Failed);
        return false;
    }
    if (QFileInfo::exists(path)) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "保存失败：已有同名配置文件 %1，请换一个名称")
                .arg(QFileInfo(path).fileName()),
            ProfileOutcome::Failed);
        return false;
    }
    const PackProfile profile = moduleProfile();
    const QByteArray bytes = profile.toJson();
    // What the module reports while unconfigured (0 series, an unknown chemistry) could never be
    // loaded again, so such a file is not written in the first place.
    QString refusal;
    if (!PackProfile::fromJson(bytes, &refusal)) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "保存失败：模块当前参数不完整——") + refusal,
            ProfileOutcome::Failed);
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "保存失败：%1（%2）").arg(file.errorString(), path),
            ProfileOutcome::Failed);
        return false;
    }
    setParamProfileStatus(
        QCoreApplication::translate("BmsModel", "已保存配置文件：%1").arg(QDir::toNativeSeparators(path)),
        ProfileOutcome::Ok);
    return true;
}

bool ModuleSession::loadParamProfile(const QString& name) {
    if (paramProfileApplying()) {
        setParamProfileStatus(QCoreApplication::translate("BmsModel", "未载入：上一个配置文件仍在写入"),
                              ProfileOutcome::Failed);
        return false;
    }
    QString error;
    const QString path = resolveParamProfilePath(name, &error);
    if (path.isEmpty()) {
        setParamProfileStatus(QCoreApplication::translate("BmsModel", "未载入：") + error,
                              ProfileOutcome::Failed);
        return false;
    }
    QFile file;
    if (const InputFile::Opened opened = InputFile::openForReading(file, path, InputFile::Accept::Regular);
        !opened.ok) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "未载入：无法打开 %1（%2）")
                .arg(path, opened.systemError.isEmpty()
                               ? QCoreApplication::translate("BmsModel", "是%1，不是普通文件")
                                     .arg(InputFile::kindTextZh(opened.kind))
                               : opened.systemError),
            ProfileOutcome::Failed);
        return false;
    }
    if (file.size() > kParamProfileMaxBytes) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "未载入：%1 过大（%2 字节），不是配置文件")
                .arg(QFileInfo(path).fileName())
                .arg(file.size()),
            ProfileOutcome::Failed);
        return false;
    }
    std::optional<PackProfile> profile = PackProfile::fromJson(file.read(kParamProfileMaxBytes), &error);
    if (!profile) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "未载入 %1：%2").arg(QFileInfo(path).fileName(), error),
            ProfileOutcome::Failed);
        return false;
    }

    m_paramProfile.loaded = std::move(profile);
    m_paramProfile.name = QFileInfo(path).fileName();
    emit paramProfileLoaded();
    if (m_linkView->simulating()) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "已载入 %1：模拟数据源下无模块可比较或写入")
                .arg(m_paramProfile.name),
            ProfileOutcome::None);
    } else if (!sourceTakesCommands()) {
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "已载入 %1：").arg(m_paramProfile.name) +
                kNeedsModuleLink,
            ProfileOutcome::None);
    } else if (!paramProfileComparable()) {
        // The comparison needs both reports; they are asked for now and the difference follows them.
        if (!m_packConfig->packReported()) m_packConfig->queryPackConfig();
        if (!m_protection->protReported()) m_protection->readProt();
        setParamProfileStatus(
            QCoreApplication::translate("BmsModel", "已载入 %1：正在读取模块当前参数以比较…")
                .arg(m_paramProfile.name),
            ProfileOutcome::None);
    } else {
        const qsizetype n = paramProfileDiff().size();
        setParamProfileStatus(
            n == 0 ? QCoreApplication::translate("BmsModel", "已载入 %1：与模块当前参数一致")
                         .arg(m_paramProfile.name)
                   : QCoreApplication::translate("BmsModel", "已载入 %1：%2 项与模块不同，请核对后确认写入")
                         .arg(m_paramProfile.name)
                         .arg(n),
            ProfileOutcome::None);
    }
    return true;
}

void ModuleSession::cancelParamProfile() {
    if (!m_paramProfile.loaded || paramProfileApplying()) return;
    const QString name = m_paramProfile.name;
    m_paramProfile.loaded.reset();
    setParamProfileStatus(QCoreApplication::translate("BmsModel", "已取消写入配置文件 %1").arg(name),
                          ProfileOutcome::None);
    showModuleValuesInForms();
}

void ModuleSession::showModuleValuesInForms() {
    m_packConfig->showAgain();
    m_protection->showAgain();
}

bool ModuleSession::applyParamProfile() {
    QString refusal;
    if (!m_paramProfile.loaded) {
        refusal = QCoreApplication::translate("BmsModel", "没有待写入的配置文件");
    } else if (paramProfileApplying()) {
        refusal = QCoreApplication::translate("BmsModel", "配置文件正在写入");
    } else if (m_linkView->simulating()) {
        refusal = QCoreApplication::translate("BmsModel", "模拟数据源下无模块可写");
    } else if (!sourceTakesCommands()) {
        refusal = kNeedsModuleLink;
    } else if (!paramProfileComparable()) {
        refusal = QCoreApplication::translate("BmsModel", "模块当前参数尚未读回，暂不能写入");
    } else if (writeJobRunning()) {
        refusal = QCoreApplication::translate("BmsModel", "上一次写入尚未完成，请稍候");
    } else if (!m_commands.canSend()) {
        refusal = m_commands.refusalText();
    }
    if (!refusal.isEmpty()) {
        setParamProfileStatus(QCoreApplication::translate("BmsModel", "未写入配置文件：") + refusal,
                              ProfileOutcome::Failed);
        return false;
    }
    if (paramProfileDiff().isEmpty()) {
        finishParamProfile(QCoreApplication::translate("BmsModel", "模块参数与配置文件 %1 一致，无需写入")
                               .arg(m_paramProfile.name),
                           ProfileOutcome::None);
        return true;
    }

    m_paramProfile.generation = m_linkGeneration;
    const PackProfile::PackConfig& pack = m_paramProfile.loaded->pack;
    if (PackProfile::packDiffers(PackProfile::compare(moduleProfile(), *m_paramProfile.loaded))) {
        m_paramProfile.stage = ProfileStage::PackWrite;
        setParamProfileStatus(QCoreApplication::translate("BmsModel", "正在写入配置文件 %1：基础参数…")
                                  .arg(m_paramProfile.name),
                              ProfileOutcome::None, false);
        if (!startPackWrite(pack.chemistry, pack.capacityMah, pack.series, pack.parallel)) {
            finishParamProfile(QCoreApplication::translate("BmsModel", "配置文件写入失败：基础参数未下发——") +
                                   m_packConfig->packStatus(),
                               ProfileOutcome::Failed);
            return false;
        }
        // The write job ends in its own time; its outcome moves the profile on.
        return true;
    }
    return writeProfileThresholds();
}

bool ModuleSession::writeProfileThresholds() {
    const PackProfile& profile = *m_paramProfile.loaded;
    if (!PackProfile::protectionDiffers(PackProfile::compare(moduleProfile(), profile))) {
        finishParamProfile(
            QCoreApplication::translate("BmsModel", "配置文件已写入并核对：%1").arg(m_paramProfile.name),
            ProfileOutcome::Ok);
        return true;
    }
    m_paramProfile.stage = ProfileStage::ProtWrite;
    setParamProfileStatus(
        QCoreApplication::translate("BmsModel", "正在写入配置文件 %1：保护参数…").arg(m_paramProfile.name),
        ProfileOutcome::None, false);
    // Checked as the form's writes are: a profile is outside input.
    const ProtectionRules::FormValues form = ProtectionRules::fromMap(profile.protectionMap());
    const QString failure = ProtectionRules::check(form);
    if (!failure.isEmpty())
        m_protection->setStatus(QCoreApplication::translate("BmsModel", "未下发：") + failure, true);
    if (!failure.isEmpty() || !m_protection->startWrite(form)) {
        finishParamProfile(QCoreApplication::translate("BmsModel", "配置文件写入失败：保护参数未下发——") +
                               m_protection->protStatus(),
                           ProfileOutcome::Failed);
        return false;
    }
    return true;
}

void ModuleSession::onPackVerified(bool matched, const QString& outcome) {
    if (m_paramProfile.stage != ProfileStage::PackWrite) return;
    if (!matched) {
        finishParamProfile(
            QCoreApplication::translate("BmsModel", "配置文件写入中止（基础参数）：%1；保护参数未写")
                .arg(outcome),
            ProfileOutcome::Failed);
        return;
    }
    // A new chemistry or capacity may have brought the module's library thresholds with it.
    m_paramProfile.stage = ProfileStage::ProtRead;
    ++m_paramProfile.stageSerial;
    m_protection->readProt();
    guardProfileStage();
}

void ModuleSession::onProtReportForProfile() {
    if (m_paramProfile.stage == ProfileStage::ProtRead) writeProfileThresholds();
}

void ModuleSession::onProtVerified(bool matched, const QString& outcome) {
    if (m_paramProfile.stage != ProfileStage::ProtWrite) return;
    finishParamProfile(
        matched ? QCoreApplication::translate("BmsModel", "配置文件已写入并核对：%1").arg(m_paramProfile.name)
                : QCoreApplication::translate("BmsModel", "配置文件写入未完成（保护参数）：") + outcome,
        matched ? ProfileOutcome::Ok : ProfileOutcome::Failed);
}

void ModuleSession::finishParamProfile(const QString& text, ProfileOutcome outcome, EventLog::Level level) {
    m_paramProfile.stage = ProfileStage::Idle;
    ++m_paramProfile.stageSerial;
    m_paramProfile.loaded.reset();
    setParamProfileStatus(text, outcome, true, level);
    // Whatever came of it, the forms show what the module holds from now on.
    showModuleValuesInForms();
}

void ModuleSession::abandonParamProfileWrite() {
    if (paramProfileApplying())
        finishParamProfile(
            QCoreApplication::translate("BmsModel", "配置文件写入中断：连接已切换，请读取后核对模块参数"),
            ProfileOutcome::Failed);
}

void ModuleSession::guardProfileStage() {
    const int serial = ++m_paramProfile.stageSerial;
    after(m_paramProfile.stageLimitMs, [this, serial] {
        if (serial != m_paramProfile.stageSerial || !paramProfileApplying()) return;
        finishParamProfile(m_paramProfile.generation != m_linkGeneration
                               ? QCoreApplication::translate(
                                     "BmsModel", "配置文件写入中断：连接已切换，请读取后核对模块参数")
                               : QCoreApplication::translate(
                                     "BmsModel", "配置文件写入未完成：模块未在时限内回读，请读取后核对"),
                           ProfileOutcome::Failed);
    });
}
