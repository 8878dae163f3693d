// The engine's web side: page addresses of the maker's service, the zenb: links of the frame's
// own pages, and downloads into cache files.
#include "gui/frame/CLEngine.h"

#include "core/net/SingleDownloader.h"
#include "core/common/FileUtils.h"
#include "core/common/ShellUtils.h"
#include "core/frame/CLEngineUrls.h"
#include "core/frame/CLSettings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSysInfo>

namespace velmaro {

// Gathers the values that BuildURLParam turns into the query string: settings, run counts, the
// kernel version, the system locale as a Windows language id, and the channel read from the
// registry under App.RegPath.
QString TCLEngine::GetURLParam() const
{
    TURLParamValues v;
    v.FNow = QTime::currentTime();
    v.FPID = FSettings.GetSettingString(QStringLiteral("App.PID"));
    // An empty App.PID falls back to App.MagicWord.
    if (v.FPID.isEmpty())
        v.FPID = FSettings.GetSettingString(QStringLiteral("App.MagicWord"));
    v.FLanguage = FSettings.GetSettingString(QStringLiteral("Language"));
    v.FRunDays = FSettings.GetRunDays();
    v.FRunTimes = FSettings.RunTimes();
    v.FVer = FSettings.GetSettingString(QStringLiteral("App.Ver"));
    v.FSubVer = FSettings.GetSettingInteger(QStringLiteral("App.SubVer"));
    v.FKernelRelease = QSysInfo::kernelVersion();
    v.FWLang = WindowsLanguageId(QLocale::system().name());
    v.FChannel = RegReadString(TRegRoot::KLocalMachine,
                               QStringLiteral("Software\\") + FSettings.GetSettingString(QStringLiteral("App.RegPath")),
                               QStringLiteral("CHL"), QStringLiteral("unknow"));
    return BuildURLParam(v);
}

QString TCLEngine::GetURL(const QString &strPage, bool bAddParams) const
{
    // The lookup lets BuildURL read any setting by name without holding the settings object.
    const TSettingLookup lookup = [this](const QString &n) { return FSettings.GetSettingString(n); };
    // GetURLParam is called only when the parameters are wanted.
    return BuildURL(strPage, bAddParams, lookup, GetProgramFolderNoSlash(),
                    bAddParams ? GetURLParam() : QString());
}

void TCLEngine::ShowPage(const QString &strPage)
{
    ShowPageByURL(GetURL(strPage, true));
}

void TCLEngine::ShowPageByURL(const QString &strURL)
{
    OpenURLInBrowser(strURL);
}

bool TCLEngine::WebBeforeNavigate2(const QUrl &url)
{
    QString page;
    // False means the URL is not a zenb link, and the caller navigates normally. True means the
    // link was handled, even when it names no page to open.
    if (!ZenbPage(url.toString(QUrl::FullyEncoded), page))
        return false;
    if (!page.isEmpty())
        ShowPage(page);
    return true;
}

void TCLEngine::DownloadtoCache(const QString &strURL, const QString &strCacheFile, TDoneFile onDone)
{
    // A URL already in the list is not downloaded again, and its callback is not replaced.
    for (const TCacheEntry *entry : std::as_const(FDownloadCacheList))
        if (entry->FURL == strURL)
            return;
    auto *entry = new TCacheEntry;
    entry->FURL = strURL;
    entry->FOnDone = std::move(onDone);
    entry->FDownloader = new TSingleDownloader(this);
    FDownloadCacheList.append(entry);
    // The cache file's folder is created before the downloader writes to it.
    QDir().mkpath(QFileInfo(strCacheFile).absolutePath());
    entry->FDownloader->SetURL(strURL);
    entry->FDownloader->SetFileName(strCacheFile);
    connect(entry->FDownloader, &TSingleDownloader::OnDoneFile, this,
            [entry](QObject *, const QString &strFileName, qint64 iFileSize) {
                if (entry->FOnDone)
                    entry->FOnDone(strFileName, iFileSize);
            });
    entry->FDownloader->GetFile();
}

void TCLEngine::DownloadtoCacheCancel(const QString &strURL)
{
    // Matching entries are compared without regard to case. A cancel only clears their callbacks;
    // the downloads themselves go on.
    for (TCacheEntry *entry : std::as_const(FDownloadCacheList))
        if (entry->FURL.compare(strURL, Qt::CaseInsensitive) == 0)
            entry->FOnDone = nullptr;
}

} // namespace velmaro
