/*
 * Turns the player page's command texts into a TPlayerCommand and decides from the current entry
 * and the list's VCOUNT which entry plays next. It also builds the record handed on for that entry
 * and defers page commands through a single-shot timer. PlayStepFor works on the TPlayList that
 * PlayListOf makes of a search result. PlayEntryRecord expects an entry number already passed
 * through WrapPlayEntry.
 */
#include "core/browse/PlayerCommands.h"

#include "core/browse/SearchResult.h"
#include "core/common/StringUtils.h"

#include <QTimer>

namespace velmaro {

TPlayerCommand ParsePlayerCommand(const QString &strCommand, const QString &strArgs)
{
    TPlayerCommand result;
    // An unknown command or an unmatched argument leaves Kind at KIgnored, so "play next" in lower
    // case is ignored.
    if (strCommand == QLatin1StringView("DOWNLOAD")) {
        if (strArgs == QLatin1StringView("CURRENT"))
            result.Kind = EPlayerCommand::KDownloadCurrent;
    } else if (strCommand == QLatin1StringView("REPEATMODE")) {
        if (strArgs == QLatin1StringView("1") || strArgs == QLatin1StringView("2")
            || strArgs == QLatin1StringView("3")) {
            result.Kind = EPlayerCommand::KRepeatMode;
            result.RepeatMode = strArgs.toInt();
        }
    } else if (strCommand == QLatin1StringView("PLAY")) {
        if (strArgs == QLatin1StringView("NEXT"))
            result.Kind = EPlayerCommand::KPlayNext;
        else if (strArgs == QLatin1StringView("NEXTTOEND"))
            result.Kind = EPlayerCommand::KPlayNextToEnd;
        else if (strArgs == QLatin1StringView("PREV"))
            result.Kind = EPlayerCommand::KPlayPrev;
        else if (strArgs == QLatin1StringView("PLAYNOW"))
            result.Kind = EPlayerCommand::KPlayNow;
    } else if (strCommand == QLatin1StringView("DOWNLOADLIST")) {
        result.Kind = EPlayerCommand::KDownloadList;
    }
    return result;
}

TPlayStep PlayStepFor(EPlayerCommand kind, int iPID, const TPlayList &list)
{
    const TPlayStep nothing{EPlayStep::KNothing, 0};
    const TPlayStep first = list.Exists ? TPlayStep{EPlayStep::KPlay, 0} : nothing;
    switch (kind) {
    case EPlayerCommand::KPlayNextToEnd:
        // NEXTTOEND stops at the end instead of wrapping: with VCount 5 and iPID 4, 5 >= 5 gives
        // KStop. Without a list the bound is 0, so it always stops. Otherwise it falls through to
        // the NEXT rule.
        if (iPID + 1 >= (list.Exists ? list.VCount : 0))
            return {EPlayStep::KStop, 0};
        [[fallthrough]];
    case EPlayerCommand::KPlayNext:
        if (iPID < 0)
            return first;
        // This may pass VCOUNT-1; WrapPlayEntry turns it back into 0, so iPID 4 of 5 plays entry
        // 0.
        return {EPlayStep::KPlay, iPID + 1};
    case EPlayerCommand::KPlayPrev:
        if (iPID > 0)
            return {EPlayStep::KPlay, iPID - 1};
        // PREV at entry 0, or with no current entry, does nothing rather than wrapping to the last
        // entry.
        return nothing;
    case EPlayerCommand::KPlayNow:
        // The page asks only when it has nothing it can play: a song that failed (its stream
        // not found, not loaded, not playable) is tried again.
        if (iPID < 0 || !list.Exists)
            return first;
        return {EPlayStep::KPlay, iPID};
    default:
        return nothing;
    }
}

int WrapPlayEntry(int n, int iVCount)
{
    // With iVCount 0 or below, every n maps to 0.
    return (n < 0 || n >= iVCount) ? 0 : n;
}

TPlayList PlayListOf(const TSearchResult *list)
{
    TPlayList result;
    // The list exists from the first search on, as its request values show.
    if (!list || list->RequestValues().Count() == 0)
        return result;
    result.Exists = true;
    bool ok = false;
    // A missing or non-numeric VCOUNT, or one of 0 or below, reads as 0 while Exists stays true.
    const int count = list->Value(QStringLiteral("VCOUNT")).toInt(&ok);
    result.VCount = ok && count > 0 ? count : 0;
    return result;
}

TUrlInfo PlayEntryRecord(const TUrlInfo &base, const TSearchResult &list, int n)
{
    TUrlInfo info = base;
    const QString index = QString::number(n);
    info.Id = list.Value(QStringLiteral("ID") + index);
    info.Title = UnescapeHtml(UnescapeHtml(list.Value(QStringLiteral("TITLE") + index)));
    bool ok = false;
    // A duration GetRuntimeLong cannot read gives an empty or non-numeric string, so Long falls
    // back to 0.
    const int seconds = GetRuntimeLong(list.Value(QStringLiteral("DURATION") + index)).toInt(&ok);
    info.Long = ok ? seconds : 0;
    info.Action = UA_PLAY;
    info.PId = n;
    return info;
}

TPlayerCommandQueue::TPlayerCommandQueue(THandler handler, QObject *parent)
    : QObject(parent), FHandler(std::move(handler)), tmrFSCommand(new QTimer(this))
{
    tmrFSCommand->setInterval(KDelayMs);
    tmrFSCommand->setSingleShot(true);
    tmrFSCommand->setTimerType(Qt::PreciseTimer);
    connect(tmrFSCommand, &QTimer::timeout, this, &TPlayerCommandQueue::TimerFired);
}

TPlayerCommandQueue::~TPlayerCommandQueue() = default;

void TPlayerCommandQueue::Receive(const QString &strCommand, const QString &strArgs)
{
    command = strCommand;
    args = strArgs;
    // Starting only when idle keeps the first command's deadline. A command arriving 80 ms into a
    // burst replaces the held one and is handed on 20 ms later.
    if (!tmrFSCommand->isActive())
        tmrFSCommand->start();
}

bool TPlayerCommandQueue::IsPending() const
{
    return tmrFSCommand->isActive();
}

void TPlayerCommandQueue::TimerFired()
{
    // The timer is inactive from here on, so a Receive made inside the handler starts a fresh
    // delay instead of being dropped.
    tmrFSCommand->stop();
    // The handler may open a modal dialog or send new commands; it works on its own copy.
    const QString c = command;
    const QString a = args;
    if (FHandler)
        FHandler(c, a);
}

} // namespace velmaro
