/*
 * Pure functions behind the update check. They convert dates to and from the settings' day-count
 * floats, build the dialog's three start setups, parse the reply into an accepted flag, result,
 * texts and a storable/refused split of settings, write that split into TCLSettings, and choose
 * what the dialog shows. Names are checked twice: ParseUpdateReply judges them alone, and
 * StoreUpdateReply adds the checks that need the settings.
 */
#include "core/services/CLUpdateReply.h"

#include "core/common/StringUtils.h"
#include "core/common/Trace.h"
#include "core/frame/CLSettings.h"
#include "core/services/UpdateReplyRules.h"

#include <QRegularExpression>

#include <cmath>

namespace velmaro {

namespace {

const QString kTag = QStringLiteral("CLUpdate");
const QString kModify = QStringLiteral("__MODIFY__.");
const QString kBanner = QStringLiteral("Banner.");

QDateTime Epoch()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

double DateTimeToSettingFloat(const QDateTime &dt)
{
    const QDateTime local = dt.toLocalTime();
    // Whole calendar days since the epoch date plus the day's fraction: 1900-01-01 12:00 local
    // gives 2 + 0.5 = 2.5.
    const qint64 days = Epoch().date().daysTo(local.date());
    return double(days) + double(local.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime SettingFloatToDateTime(double fValue)
{
    // A NaN or infinite stored value reads as the epoch rather than an invalid date.
    if (!std::isfinite(fValue))
        return Epoch();
    const double whole = std::floor(fValue);
    // The fraction becomes rounded milliseconds: 2.5 gives day 2 plus 43200000 ms, so 1900-01-01
    // 12:00 local.
    const qint64 msec = qint64(std::llround((fValue - whole) * 86400000.0));
    return QDateTime(Epoch().date().addDays(qint64(whole)), QTime(0, 0))
        .addMSecs(msec);
}

qint64 WholeDaysBetween(const QDateTime &a, const QDateTime &b)
{
    // Truncating division, order-free: moments 36 hours apart give 1.
    return qAbs(a.msecsTo(b)) / 86400000;
}

bool IsUpdateDue(const QDateTime &now, double fLastDate, int iDays)
{
    // iDays of 0 or less is always due; a last date in the future also counts by its distance.
    return WholeDaysBetween(now, SettingFloatToDateTime(fLastDate)) >= iDays;
}

TUpdateStart UpdateStartOnDemand(bool bWait)
{
    return {bWait, true, true, false, false};
}

TUpdateStart UpdateStartAuto(bool bAutoCheck, bool bNoAutoCheck, int iRunTimes, bool bAutoClose)
{
    // Never modal; iRunTimes 0 marks a first run, so nothing is reported then.
    return {false, false, bAutoCheck && !bNoAutoCheck && iRunTimes > 0, false, bAutoClose};
}

TUpdateStart UpdateStartWaitFirst()
{
    return {true, true, false, true, false};
}

bool IsProtectedSettingKey(const QString &strKey)
{
    static const QRegularExpression saveTo(QStringLiteral("^SaveTo\\d+$"),
                                           QRegularExpression::CaseInsensitiveOption);
    // Outer spaces are ignored, and an empty name counts as protected, so it is never stored.
    const QString key = strKey.trimmed();
    if (key.isEmpty())
        return true;
    for (const char *exact : {"TemporaryDir", "MusicSaveTo", "App.ConfigPath"})
        if (key.compare(QLatin1String(exact), Qt::CaseInsensitive) == 0)
            return true;
    if (StartsWithText(key, QStringLiteral("Path.")) || StartsWithText(key, QStringLiteral("Tpl.")))
        return true;
    // SaveTo followed only by digits, such as SaveTo3, in any case.
    return saveTo.match(key).hasMatch();
}

TUpdateReply ParseUpdateReply(const QString &strReply, const QString &strMagicWord)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = strReply.split(lineEnd);

    QList<QPair<QString, QString>> pairs;
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without '=' or starting with it are dropped; the value keeps any later '=', so
        // page=a=b gives a=b.
        if (eq <= 0)
            continue;
        pairs.append({line.left(eq), line.mid(eq + 1)});
    }
    // The first pair with this name wins; a missing name yields empty text.
    auto value = [&](const QString &name) {
        for (const auto &p : pairs)
            if (p.first.compare(name, Qt::CaseInsensitive) == 0)
                return p.second;
        return QString();
    };

    TUpdateReply reply;
    reply.FAccepted = value(QStringLiteral("magicword")).compare(strMagicWord, Qt::CaseInsensitive) == 0;
    if (!reply.FAccepted)
        return reply;
    bool ok = false;
    // A non-numeric Result such as "yes" leaves ok false and reads 0.
    const int result = value(QStringLiteral("Result")).toInt(&ok);
    reply.FResult = ok ? result : 0;
    reply.FInfo = value(QStringLiteral("info"));
    reply.FPage = value(QStringLiteral("page"));
    for (const auto &p : pairs) {
        QString key;
        // Banner keys keep their full name; __MODIFY__. keys lose the prefix, so
        // __MODIFY__.Update.Days becomes Update.Days. Other named lines are ignored.
        if (StartsWithText(p.first, kBanner))
            key = p.first;
        else if (StartsWithText(p.first, kModify))
            key = p.first.mid(kModify.size());
        else
            continue;
        // The protected check runs on the stripped name and replaces the allow-list check when it
        // hits.
        const QString refusal = IsProtectedSettingKey(key)
            ? QStringLiteral("names a local folder or file")
            : ReplyValueRefusal(key, p.second);
        if (refusal.isEmpty())
            reply.FStore.append({key, p.second});
        else
            reply.FRefused.append({key, refusal});
    }
    return reply;
}

void StoreUpdateReply(TCLSettings &settings, const TUpdateReply &reply)
{
    if (!reply.FAccepted)
        return;
    const auto refuse = [](const QString &strKey, const QString &strWhy) {
        TraceTag(kTag, QStringLiteral("Update refused setting : %1 (%2)").arg(strKey, strWhy));
    };
    // Parse-time refusals are traced first; then each storable pair gets the settings-dependent
    // check, in reply order.
    for (const auto &p : reply.FRefused)
        refuse(p.first, p.second);
    for (const auto &p : reply.FStore) {
        const QString refusal = ReplySettingRefusal(settings, p.first, p.second);
        if (refusal.isEmpty())
            settings.SetSettingstring(p.first, p.second);
        else
            refuse(p.first, refusal);
    }
    // Saved once after all writes; the counter is raised after that save.
    settings.UpdateSettingINI();
    settings.SetSettingInteger(QStringLiteral("Update.Times"),
                               settings.GetSettingInteger(QStringLiteral("Update.Times")) + 1);
}

TUpdateShow DecideReplyShow(const TUpdateReply &reply, bool bDoUpdate, bool bVisible)
{
    // A rejected reply counts as a network error, shown only when the dialog is visible.
    if (!reply.FAccepted)
        return bVisible ? TUpdateShow::KNetError : TUpdateShow::KNothing;
    if (!bDoUpdate)
        return TUpdateShow::KNothing;
    // A new version is reported even when the dialog is hidden; a Result other than 0 or 1 shows
    // nothing.
    if (reply.FResult == 1)
        return TUpdateShow::KNewVersion;
    if (reply.FResult == 0 && bVisible)
        return TUpdateShow::KLatest;
    return TUpdateShow::KNothing;
}

TUpdateShow DecideErrorShow(bool bDoUpdate, bool bVisible)
{
    return bDoUpdate && bVisible ? TUpdateShow::KNetError : TUpdateShow::KNothing;
}

int UpdateDelaySeconds(int iSetting)
{
    // A setting of 3 or a negative one gives 5; 30 stays 30.
    return qMax(5, iSetting);
}

} // namespace velmaro
