#pragma once

#include <QString>

// Which Windows system the program runs on. The engine asks only whether it is 64-bit Vista
// (the skin's glow frames are switched off there). Here no Windows version query answers, so
// the running system is always winUnknown; the classification itself is kept as a pure
// function of a version record.
namespace velmaro {

enum class TWindowsType {
    winUnknown, win31, win95, win95OSR2, winNT, win98, win98se, winME, win2000, winXP,
    winXPx64, win2003, win2003R2, winVista, winVista64, winLonghorn
};

enum class TWinPlatform { KNone, KWin32s, KWindows, KNT };

// What the version queries report.
struct TOSVersionRecord {
    bool FQueryOk = false;          // a version query answered at all
    TWinPlatform FPlatform = TWinPlatform::KNone;
    int FMajor = 0;
    int FMinor = 0;
    QString FServicePack;           // the service-pack text (9x: its first letter matters)
    int FProductType = 0;           // 1 = workstation; 0 with the basic query
    bool FServerR2 = false;         // the system metric SM_SERVERR2 is non-zero
    int FProcessorArchitecture = 0; // 9 = AMD64 (0 when the native query is missing)
    bool FWow64 = false;            // the program runs under WOW64
};

struct TWindowsTypeEx {
    TWindowsType OSKind = TWindowsType::winUnknown;
};

TWindowsType ClassifyWindows(const TOSVersionRecord &rec);

// The running system's record: on this platform no query answers.
TOSVersionRecord QueryOSVersion();

void GetWindowsType(TWindowsTypeEx &info);
bool IsWinVista64();

} // namespace velmaro
