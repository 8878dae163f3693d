/*
 * Reads the command line into switches and decides how the program starts. A switch is a
 * two-character argument led by '-' or by a '/' with no further slash, matched without regard to
 * case. Only the first argument can be the command parameter, and only when it is not switch-like.
 * PlanStart ranks install or uninstall first, then stop, then the autorun check.
 */
#include "core/frame/CLCommandLine.h"

namespace velmaro {

bool IsSwitchLike(const QString &strParam)
{
    if (strParam.startsWith(QLatin1Char('-')))
        return true;
    // "/" also starts every absolute path here: "/S" is a switch, "/home/u/song.txt" a file.
    return strParam.startsWith(QLatin1Char('/')) && strParam.indexOf(QLatin1Char('/'), 1) < 0;
}

bool HasSwitch(const QStringList &args, QChar cLetter)
{
    for (const QString &arg : args) {
        if (arg.size() == 2 && IsSwitchLike(arg)
            && arg.at(1).toLower() == cLetter.toLower())
            return true;
    }
    return false;
}

QString FirstCmdParam(const QStringList &args)
{
    // Example: "song.txt -d" yields song.txt, but "-d song.txt" yields nothing.
    if (args.isEmpty() || IsSwitchLike(args.first()))
        return QString();
    return args.first();
}

TCLSwitches ParseSwitches(const QStringList &args)
{
    TCLSwitches sw;
    sw.FInstall = HasSwitch(args, QLatin1Char('i'));
    sw.FUninstall = HasSwitch(args, QLatin1Char('u'));
    sw.FStop = HasSwitch(args, QLatin1Char('s'));
    sw.FRestart = HasSwitch(args, QLatin1Char('r'));
    sw.FDebug = HasSwitch(args, QLatin1Char('d'));
    sw.FAutorun = HasSwitch(args, QLatin1Char('a'));
    sw.FHidden = HasSwitch(args, QLatin1Char('h'));
    sw.FCmdParam = FirstCmdParam(args);
    return sw;
}

bool DecideDebug(bool bSwitch, bool bDebugEnabled, bool bCtrlShiftHeld, bool bDebugDisabled)
{
    // The switch turns debug on even when the setting disables it.
    return bSwitch || ((bDebugEnabled || bCtrlShiftHeld) && !bDebugDisabled);
}

TStartPlan PlanStart(const TCLSwitches &sw, bool bAutorunAllowed)
{
    TStartPlan plan;
    if (sw.FInstall || sw.FUninstall) {
        plan.FStep = TStartStep::KExit;
        return plan;
    }
    if (sw.FStop) {
        plan.FStep = TStartStep::KCloseOtherAndExit;
        return plan;
    }
    plan.FCloseOtherFirst = sw.FRestart;
    if (sw.FAutorun && !bAutorunAllowed)
        plan.FStep = TStartStep::KExit;
    return plan;
}

} // namespace velmaro
