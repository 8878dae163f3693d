#pragma once

#include "core/common/SettingLookup.h"

#include <QString>
#include <QTime>

// The addresses of the maker's web pages and the standard parameters sent with them.
namespace velmaro {

// The values GetURLParam sends, gathered by the engine (or set by a test).
struct TURLParamValues {
    QTime FNow;               // seconds and milliseconds of it start the text
    QString FPID;             // App.PID, or App.MagicWord when that is empty
    QString FLanguage;        // setting Language
    int FRunDays = 0;         // GetRunDays
    int FRunTimes = 0;        // run counter of this start (before the increment)
    QString FVer;             // App.Ver
    int FSubVer = 0;          // App.SubVer
    QString FKernelRelease;   // e.g. "6.1.0-18-amd64"
    int FWLang = 0;           // the system's default language identifier
    QString FChannel;         // the raw channel value ("unknow" when there is none)
};

// App.Ver as a number: the first blank-separated word split at "." must have exactly four
// numeric parts a.b.c.d; a*2^24 + (b mod 256)*2^16 + (c mod 256)*2^8 + (d mod 256). Otherwise 0.
quint32 VersionNumber(const QString &strVer);
// That number as eight upper-case hexadecimal digits.
QString VersionHex(const QString &strVer);

// The channel without double quotes, only the part after the last "\" or ":", written as two
// upper-case hex digits per character (low byte).
QString ChannelHex(const QString &strChannel);

// "major_minor_" from a kernel release text ("6.1.0-18-amd64" gives "6_1_"); the service-pack
// text has no counterpart and stays empty. Missing numbers read as 0.
QString WVerFromKernelRelease(const QString &strRelease);

// A Windows language identifier for a locale name such as "de_DE" (primary language and the
// country's sublanguage where known, else sublanguage 1; 0 for an unknown language).
int WindowsLanguageId(const QString &strLocaleName);

// The standard parameter string: five digits (ss zzz), then PID, LANG, DAY, RUNTIME, VER,
// SVER, WVER, WLANG, CHL, each "&NAME=" and its form-encoded value.
QString BuildURLParam(const TURLParamValues &values);

// The address of a named page: setting "URL." + page ("%exepath%" replaced by the program
// folder without trailing slash), or URL.Redirect when that is blank. With bAddParams and an
// address beginning with "http", "ACTION=" + page + "&" + strParams is appended as a query.
QString BuildURL(const QString &strPage, bool bAddParams, const TSettingLookup &setting,
                 const QString &strProgramFolderNoSlash, const QString &strParams);

// The value of "name" among the parameters of a zenb: address (names without case, values
// form-decoded); empty when absent. False when the address is not a zenb: address.
bool ZenbPage(const QString &strURL, QString &strPage);

} // namespace velmaro
