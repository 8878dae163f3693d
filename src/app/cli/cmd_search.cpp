// velmaro-cli search / categories / category: the search and the category browsing of the
// program without a window, against the site the installation data points at.
#include "app/cli/CliCommand.h"
#include "app/cli/DownloadRun.h"
#include "app/cli/TaskListCli.h"

#include "core/browse/SearchBrowser.h"
#include "core/common/FileUtils.h"
#include "core/common/StringUtils.h"
#include "core/common/UserPrompt.h"
#include "core/song/CurrentInfo.h"
#include "core/download/DownloadList.h"
#include "core/download/DuplicateGuard.h"
#include "core/download/MultiDownloader.h"
#include "core/song/SongLibrary.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSet>
#include <QTimer>

namespace velmaro::cli {

namespace {

// A fetch ends on its own (the fetcher gives up on a silent server); this only bounds
// the wait should something never report.
constexpr int KWaitLimitMs = 5 * 60 * 1000;

// Messages of the core go to standard error as their text.
class TCliPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &, const QString &strText, PromptButtons, PromptKind,
                             int) override
    {
        QString text = strText;
        text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
        Err(text);
        return PromptAnswer::Ok;
    }
};

// Everything a command needs: settings, texts, the current info and the browser.
struct TCliBrowse {
    TCliBrowse()
        : Settings([](const QString &name) { return CLSettings().GetSettingString(name); }),
          AppText([this](const QString &key) {
              QString value;
              if (!Lang.GetProp(QStringLiteral("AppRes"), QString(), key, value))
                  return QString();
              return value.replace(QStringLiteral("{AppName}"), Lang.AppName());
          }),
          Current(Settings, &Prompt, AppText),
          Browser(Current, Settings, AppText, GetProgramFolder())
    {
        QObject::connect(&Browser, &TSearchBrowser::OnShowPage, &Loop,
                         [this](TSearchBrowser::EView, const QString &html) {
                             Html = html;
                             bShown = true;
                             bDone = true;
                             Loop.quit();
                         });
        QObject::connect(&Browser, &TSearchBrowser::OnPageError, &Loop,
                         [this](TSearchBrowser::EView, const QString &message) {
                             Errors.append(message);
                             bDone = true;
                             Loop.quit();
                         });
        QObject::connect(&Browser, &TSearchBrowser::OnFetchFailed, &Loop,
                         [this](TSearchBrowser::EView, const QString &url, int status) {
                             if (url.isEmpty())
                                 Errors.append(QStringLiteral("There is no address for this page (no such category?)."));
                             else if (status > 0)
                                 Errors.append(QStringLiteral("The site answered %1 to %2").arg(status).arg(url));
                             else
                                 Errors.append(QStringLiteral("Cannot fetch %1").arg(url));
                             bDone = true;
                             Loop.quit();
                         });
    }

    // Runs the event loop until a page or an error arrived (or the bound passed).
    bool Wait()
    {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &Loop, [this] {
            Errors.append(QStringLiteral("No answer in time."));
            bDone = true;
            Loop.quit();
        });
        limit.start(KWaitLimitMs);
        // An outcome may have come already, before the loop ran (a quit then is lost).
        if (!bDone)
            Loop.exec();
        // A page error may come right after its page: let queued reports arrive too.
        QCoreApplication::processEvents();
        return Errors.isEmpty();
    }

    int ReportErrors() const
    {
        for (const QString &error : Errors)
            Err(QStringLiteral("velmaro-cli: ") + error);
        return Errors.isEmpty() ? 0 : 1;
    }

    TCliPrompt Prompt;
    TCLMultiLangData Lang;
    TSettingLookup Settings;
    TTextLookup AppText;
    TCurrentInfo Current;
    QEventLoop Loop;
    TSearchBrowser Browser;
    QString Html;
    bool bShown = false;
    bool bDone = false;
    QStringList Errors;
};

// The video ids of the saved task list (read as it was last saved; no lock needed).
QSet<QString> SavedTaskVideoIds()
{
    TMultiDownloader manager;
    TDownloadList &list = manager.DownloadList();
    list.LoadFromFile(TaskListFileName());
    return QueuedVideoIds(list);
}

// An option given last, without its value, would otherwise be searched for as a word.
bool OptionWithoutValue(const QStringList &args, const QString &strName)
{
    if (!args.contains(strName))
        return false;
    Err(QStringLiteral("velmaro-cli: %1 needs a value").arg(strName));
    return true;
}

bool TakePage(QStringList &args, int &iPage)
{
    QString page;
    if (!TakeOption(args, QStringLiteral("--page"), page))
        return !OptionWithoutValue(args, QStringLiteral("--page"));
    bool ok = false;
    iPage = page.toInt(&ok);
    if (!ok) {
        Err(QStringLiteral("velmaro-cli: --page needs a number, not \"%1\"").arg(page));
        return false;
    }
    return true;
}

int RunSearch(const QStringList &argsIn)
{
    QStringList args = argsIn;
    int page = 1;
    QString htmlFile;
    if (!TakePage(args, page))
        return 2;
    if (!TakeOption(args, QStringLiteral("--html"), htmlFile) && OptionWithoutValue(args, QStringLiteral("--html")))
        return 2;
    // --download N[,M...]: entries of the page shown, queued with their titles.
    QString downloadList;
    QList<int> toDownload;
    TDownloadOptions downloadOptions;
    if (TakeOption(args, QStringLiteral("--download"), downloadList)) {
        for (const QString &part : downloadList.split(u',', Qt::SkipEmptyParts)) {
            const int n = SafeStrToInt(part.trimmed(), -1);
            if (n < 0) {
                Err(QStringLiteral("velmaro-cli: --download needs entry numbers (0, 1, ...), not \"%1\"").arg(part));
                return 2;
            }
            if (!toDownload.contains(n))
                toDownload.append(n);
        }
        if (toDownload.isEmpty() || !TakeDownloadOptions(args, downloadOptions, false)) {
            Err(QStringLiteral("velmaro-cli: --download needs entry numbers, and its options good values"));
            return 2;
        }
    } else if (OptionWithoutValue(args, QStringLiteral("--download"))) {
        return 2;
    }
    const QString keyword = args.join(u' ');
    TCliBrowse browse;
    if (keyword.trimmed().isEmpty()) {
        const QString key = QStringLiteral("MsgBox.NoEnterKeyword");
        browse.Prompt.ShowMessage(key, browse.AppText(key), PromptButtons::Ok, PromptKind::Information, 0);
        return 2;
    }
    // What StartSearch does before the centre view takes over: service parameters,
    // current keyword and page.
    if (!browse.Current.GetMDInfo())
        return 1;
    browse.Current.Keyword = keyword;
    browse.Current.PID = -1;
    browse.Current.Page = page;
    // The page marks what is already here, as the window's does.
    TSongLibrary library(TSongLibrary::IndexFileIn(CLSettings().UserDataPath()));
    browse.Browser.SetBadgeSource([&library, &browse] {
        return MakeBadgeMaker(library, SavedTaskVideoIds(), browse.AppText);
    });
    browse.Browser.ShowSearch(keyword, page);
    browse.Wait();

    // Entries are printed whenever the page was cut up, even when its template was missing.
    const TSearchResult &result = browse.Browser.SearchResult();
    {
        const int shown = result.VCount().value_or(result.ShownCount());
        for (int n = 0; n < shown; ++n) {
            const TSearchEntry &entry = result.Entries().at(n);
            QString popularity = entry.Popularity.value_or(QString());
            popularity.remove(u'.');
            const QString duration = entry.Duration.value_or(QString());
            Out(QStringList{QString::number(n), Field(entry.Id.value_or(QString())),
                            Field(entry.Title.value_or(QString())), Field(duration),
                            GetRuntimeLong(duration), popularity}
                    .join(u'\t'));
        }
        for (const QString &link : result.PageLinks()) {
            QString line = QStringLiteral("page\t") + Field(link);
            if (SafeStrToInt(link, -1) == browse.Current.Page)
                line += QStringLiteral("\tcurrent");
            Out(line);
        }
        if (browse.bShown && !htmlFile.isEmpty() && !WriteTextToFile(browse.Html, htmlFile)) {
            Err(QStringLiteral("velmaro-cli: cannot write %1").arg(htmlFile));
            return 1;
        }
    }
    const int searchResult = browse.ReportErrors();
    if (toDownload.isEmpty())
        return searchResult;
    // What the page's Download link gives: the id, the title (the file name carries all of it,
    // the title tag its first 30 characters, as in the download dialog) and the length.
    QList<TSongRequest> songs;
    const int shown = result.VCount().value_or(result.ShownCount());
    for (const int n : std::as_const(toDownload)) {
        if (n >= shown || !result.Entries().at(n).Id || result.Entries().at(n).Id->isEmpty()) {
            Err(QStringLiteral("velmaro-cli: the page has no entry %1").arg(n));
            return searchResult != 0 ? searchResult : 1;
        }
        const TSearchEntry &entry = result.Entries().at(n);
        TSongRequest song;
        song.Id = *entry.Id;
        song.FileTitle = entry.Title.value_or(QString()).trimmed();
        if (song.FileTitle.isEmpty())
            song.FileTitle = QStringLiteral("undefined");
        song.Title = song.FileTitle.left(30);
        song.Long = SafeStrToInt(GetRuntimeLong(entry.Duration.value_or(QString())), 0);
        song.SC_Key = keyword;
        song.Page = page;
        song.PId = n;
        song.Thumb = entry.Thumbnail;
        songs.append(song);
    }
    return RunDownloads(songs, downloadOptions);
}

int RunCategories(const QStringList &args)
{
    if (!args.isEmpty()) {
        Err(QStringLiteral("usage: velmaro-cli categories"));
        return 2;
    }
    TCliBrowse browse;
    browse.Browser.ShowCategory();
    // The category list needs no fetch; its page (or error) has been reported already.
    for (const auto &item : browse.Browser.CategoryBrowser().CategoryItems())
        Out(item.Id + u'\t' + Field(item.Name));
    return browse.ReportErrors();
}

int RunCategory(const QStringList &argsIn)
{
    QStringList args = argsIn;
    int page = 1;
    if (!TakePage(args, page))
        return 2;
    if (args.size() != 1) {
        Err(QStringLiteral("usage: velmaro-cli category ID [--page N]"));
        return 2;
    }
    TCliBrowse browse;
    browse.Browser.ShowCategory();
    browse.Errors.clear();
    browse.bShown = false;
    browse.bDone = false;
    browse.Browser.ShowCategoryPage(args.first(), QString::number(page));
    browse.Wait();
    if (browse.bShown) {
        const QStringList keywords = browse.Browser.CategoryBrowser().Keywords();
        for (qsizetype i = 0; i < keywords.size(); ++i)
            Out(QString::number(i) + u'\t' + Field(keywords.at(i)));
    }
    return browse.ReportErrors();
}

CliCommand searchCmd("search",
                     "search KEYWORDS... [--page N] [--html FILE] [--download N[,M...] [--artist A] [--album B] "
                     "[--bitrate K] [--dir D] [--max-tasks N] [--limit-rate N] [--on-duplicate skip|ask|again]]",
                     RunSearch);
CliCommand categoriesCmd("categories", "categories", RunCategories);
CliCommand categoryCmd("category", "category ID [--page N]", RunCategory);

} // namespace

} // namespace velmaro::cli
