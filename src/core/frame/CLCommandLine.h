#pragma once

#include <QString>
#include <QStringList>

// The start-up switches of the window program and the decisions taken from them before any
// window exists.
namespace velmaro {

// A switch is a parameter that begins with "-" or "/" and whose rest is the letter, compared
// without case, at any position ("-save" is not "s"). args excludes the program's own name.
bool HasSwitch(const QStringList &args, QChar cLetter);

// True when the parameter begins with "-", or with "/" without being an absolute path (a second
// "/" in it): switch-like, never handed on as a file.
bool IsSwitchLike(const QString &strParam);

// The first parameter when there is one and it is not switch-like; empty otherwise.
QString FirstCmdParam(const QStringList &args);

struct TCLSwitches {
    bool FInstall = false;    // i
    bool FUninstall = false;  // u
    bool FStop = false;       // s
    bool FRestart = false;    // r
    bool FDebug = false;      // d
    bool FAutorun = false;    // a
    bool FHidden = false;     // h
    QString FCmdParam;        // FirstCmdParam
};
TCLSwitches ParseSwitches(const QStringList &args);

// Debug tracing: the switch always wins; otherwise Debug.Enabled or Ctrl+Shift held at start,
// unless Debug.Disabled.
bool DecideDebug(bool bSwitch, bool bDebugEnabled, bool bCtrlShiftHeld, bool bDebugDisabled);

// What the start does, in the order the switches are tested.
enum class TStartStep {
    KExit,              // i or u; or a without App.Autorun
    KCloseOtherAndExit, // s
    KRun,               // go on (after closing the other with r)
};
struct TStartPlan {
    TStartStep FStep = TStartStep::KRun;
    bool FCloseOtherFirst = false; // r: ask the running instance to close, wait, then run
};
// bAutorunAllowed is the setting App.Autorun.
TStartPlan PlanStart(const TCLSwitches &sw, bool bAutorunAllowed);

} // namespace velmaro
