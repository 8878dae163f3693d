#include "core/browse/ResultPage.h"

#include "core/template/YewTpl.h"
#include "core/common/StringUtils.h"

namespace velmaro {

QString DownloadTabClass(int n)
{
    return n % 2 == 0 ? QStringLiteral("downloadtab_white") : QStringLiteral("downloadtab_gray");
}

std::optional<QString> BuildResultPage(TSearchResult &result, const QString &strTemplateFile,
                                       const QString &strAppPath, int iCurrentPage,
                                       QString &strError, const TBadgeMaker &badges)
{
    TYewTpl tpl;
    if (!tpl.LoadTpl(strTemplateFile)) {
        strError = QStringLiteral("Cannot read the page template %1").arg(strTemplateFile);
        return std::nullopt;
    }
    // The keyword may come from a link of a web page: it goes in as text, never as markup.
    tpl.SetVar(QStringLiteral("SC_KEY"), EscapeHtmlText(result.SearchKey()));
    tpl.SetVar(QStringLiteral("APP_PATH"), strAppPath);

    const QList<TSearchEntry> &entries = result.Entries();
    const int shown = result.ShownCount();
    const QString youtube = QStringLiteral("youtube");
    for (int n = 0; n < shown; ++n) {
        const TSearchEntry &entry = entries.at(n);
        const QString title = entry.Title.value_or(QString());
        const QString duration = entry.Duration.value_or(QString());
        QString popularity = entry.Popularity.value_or(QString());
        popularity.remove(u'.');
        tpl.BeginBlock(youtube);
        // Texts of the site are plain text: they go in as text, never as markup.
        tpl.SetVar(QStringLiteral("YT_TITLE"), EscapeHtmlText(title));
        tpl.SetVar(QStringLiteral("YT_TITLE_URL"), GetTitleURL(title));
        tpl.SetVar(QStringLiteral("RUN_TIME"), EscapeHtmlText(duration));
        // The id goes into link addresses: form-encoded, so that an id of a site cannot add
        // parameters of its own to a link (a plain id stays as it is).
        tpl.SetVar(QStringLiteral("YT_ID"), EscapeHtmlText(FormEncode(*entry.Id)));
        tpl.SetVar(QStringLiteral("YT_LONG"), GetRuntimeLong(duration));
        tpl.SetVar(QStringLiteral("APP_PATH"), strAppPath);
        tpl.SetVar(QStringLiteral("POPULARITY"), popularity);
        tpl.SetVar(QStringLiteral("ID"), QString::number(n));
        tpl.SetVar(QStringLiteral("DOWNLOADTAB_CLASS"), DownloadTabClass(n));
        tpl.SetVar(QStringLiteral("YT_BADGE"), badges ? badges(*entry.Id, title) : QString());
        // The picture only where the site shows one: no empty image for the others.
        if (!entry.Thumbnail.isEmpty()) {
            const QString thumb = QStringLiteral("thumb");
            tpl.BeginBlock(thumb);
            tpl.SetVar(QStringLiteral("YT_THUMB"), EscapeHtmlText(entry.Thumbnail));
            tpl.EndBlock(thumb);
        }
        tpl.EndBlock(youtube);
    }
    result.SetVCount(shown);

    const QString pages = QStringLiteral("pages");
    for (const QString &link : result.PageLinks()) {
        tpl.BeginBlock(pages);
        if (SafeStrToInt(link, -1) != iCurrentPage) {
            tpl.SetVar(QStringLiteral("PAGE"), EscapeHtmlText(link));
            tpl.SetVar(QStringLiteral("PAGE_ID"), EscapeHtmlText(FormEncode(link)));
        } else {
            tpl.SetVar(QStringLiteral("CURRENTPAGE"), QString::number(iCurrentPage));
        }
        tpl.EndBlock(pages);
    }
    tpl.MakeHtml();
    return tpl.Html();
}

} // namespace velmaro
