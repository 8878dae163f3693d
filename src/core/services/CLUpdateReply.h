#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// The update check's rules: when the automatic check is due, how the dialog is started in its
// three uses, what the update service's reply says, which of its settings are stored, and
// what the dialog shows afterwards. The dialog only presents what these decide.
namespace velmaro {

class TCLSettings;

// Settings hold dates as a day count since 1899-12-30 with the time as the fraction.
double DateTimeToSettingFloat(const QDateTime &dt);
QDateTime SettingFloatToDateTime(double fValue);

// Whole days (absolute, truncated) between two moments.
qint64 WholeDaysBetween(const QDateTime &a, const QDateTime &b);

// The automatic check is due unless fewer than iDays whole days passed since Update.LastDate.
bool IsUpdateDue(const QDateTime &now, double fLastDate, int iDays);

// How the update dialog is started.
struct TUpdateStart {
    bool FShowModal = false;
    bool FShowConnecting = false;
    bool FDoUpdate = false;
    bool FProcess = false;
    bool FAutoClose = false;
    bool operator==(const TUpdateStart &) const = default;
};
TUpdateStart UpdateStartOnDemand(bool bWait);
// The result is reported only while the automatic check is on and the program ran before.
TUpdateStart UpdateStartAuto(bool bAutoCheck, bool bNoAutoCheck, int iRunTimes, bool bAutoClose);
TUpdateStart UpdateStartWaitFirst();

// Keys a reply may not set: they point the program at local folders or files (the temporary
// folder is emptied at exit, save folders receive files, Path.* and the templates name what
// the program loads), so a reply could make it delete or read what it should not.
bool IsProtectedSettingKey(const QString &strKey);

struct TUpdateReply {
    bool FAccepted = false;  // the magic word matched
    int FResult = 0;         // Result: missing or not a number reads 0
    QString FInfo;
    QString FPage;
    // Banner.* and __MODIFY__. settings, in reply order, that the name and form of their
    // value allow (UpdateReplyRules.h); StoreUpdateReply still checks them against the
    // settings' layers and shipped addresses.
    QList<QPair<QString, QString>> FStore;
    QList<QPair<QString, QString>> FRefused; // the other such lines: name and why
};

// Splits the reply (lines end in CR LF, CR or LF; names without case, the first line of a name
// counts, values as they stand). A reply whose magicword differs from strMagicWord (without
// case) is not accepted and nothing of it is used.
TUpdateReply ParseUpdateReply(const QString &strReply, const QString &strMagicWord);

// An accepted reply: stores the settings the rules allow (ReplySettingRefusal), traces each
// refusal (tag "CLUpdate"), saves the settings file and counts Update.Times up by one.
// Nothing for a reply that was not accepted.
void StoreUpdateReply(TCLSettings &settings, const TUpdateReply &reply);

// What the dialog shows once the reply (or a network error) is in.
enum class TUpdateShow { KNothing, KNewVersion, KLatest, KNetError };
TUpdateShow DecideReplyShow(const TUpdateReply &reply, bool bDoUpdate, bool bVisible);
TUpdateShow DecideErrorShow(bool bDoUpdate, bool bVisible);

// The countdown: at least 5 seconds; seconds left after s whole seconds have passed.
int UpdateDelaySeconds(int iSetting);

} // namespace velmaro
