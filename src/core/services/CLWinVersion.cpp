/*
 * Maps a version record to a TWindowsType by platform, then major and minor version. On 9x it uses
 * the service-pack letter; on NT it uses product type, the R2 metric, processor architecture and
 * WOW64. GetWindowsType and IsWinVista64 classify the record QueryOSVersion returns.
 */
#include "core/services/CLWinVersion.h"

namespace velmaro {

TWindowsType ClassifyWindows(const TOSVersionRecord &r)
{
    // A failed query is unknown, whatever its other fields hold.
    if (!r.FQueryOk)
        return TWindowsType::winUnknown;
    switch (r.FPlatform) {
    case TWinPlatform::KWin32s:
        return TWindowsType::win31;
    case TWinPlatform::KWindows: {
        // An empty service pack gives a null character, which matches no letter.
        const QChar sp = r.FServicePack.isEmpty() ? QChar() : r.FServicePack.at(0);
        // 4.0 with C or B is OSR2; 4.10 with A is Second Edition.
        if (r.FMajor == 4 && r.FMinor == 0)
            return (sp == QLatin1Char('C') || sp == QLatin1Char('B')) ? TWindowsType::win95OSR2
                                                                      : TWindowsType::win95;
        if (r.FMajor == 4 && r.FMinor == 10)
            return sp == QLatin1Char('A') ? TWindowsType::win98se : TWindowsType::win98;
        if (r.FMajor == 4 && r.FMinor == 90)
            return TWindowsType::winME;
        return TWindowsType::winUnknown;
    }
    case TWinPlatform::KNT:
        // 6.0 is Vista only for a workstation (product type 1); with the basic query product type
        // is 0, so it reads as Longhorn.
        if (r.FMajor == 6 && r.FMinor == 0) {
            if (r.FProductType == 1)
                return r.FWow64 ? TWindowsType::winVista64 : TWindowsType::winVista;
            return TWindowsType::winLonghorn;
        }
        if (r.FMajor == 5 && r.FMinor == 2) {
            if (r.FServerR2)
                return TWindowsType::win2003R2;
            // Architecture 9 on a 5.2 workstation is XP x64; R2 is checked first.
            if (r.FProductType == 1 && r.FProcessorArchitecture == 9)
                return TWindowsType::winXPx64;
            return TWindowsType::win2003;
        }
        if (r.FMajor == 5 && r.FMinor == 1)
            return TWindowsType::winXP;
        if (r.FMajor == 5 && r.FMinor == 0)
            return TWindowsType::win2000;
        // Any remaining major of 4 or less, such as 3.51, is NT; 5.3 or 7.x stays unknown.
        if (r.FMajor <= 4)
            return TWindowsType::winNT;
        return TWindowsType::winUnknown;
    case TWinPlatform::KNone:
        break;
    }
    return TWindowsType::winUnknown;
}

TOSVersionRecord QueryOSVersion()
{
    return TOSVersionRecord();
}

void GetWindowsType(TWindowsTypeEx &info)
{
    info.OSKind = ClassifyWindows(QueryOSVersion());
}

bool IsWinVista64()
{
    TWindowsTypeEx info;
    GetWindowsType(info);
    return info.OSKind == TWindowsType::winVista64;
}

} // namespace velmaro
