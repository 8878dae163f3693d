#pragma once

#include "SiteCatalog.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The HTML and text the stand-in site answers with, in the shapes the shipped const.dat
// patterns read. Pure functions of their arguments.
namespace velmaro::site {

// How the watch page lists its streams: "url" fills fmt_url_map, "encoded" leaves it empty
// and fills url_encoded_fmt_stream_map, "stream" fills fmt_stream_map, "none" lists nothing.
enum class EStreamMap { KUrl, KEncoded, KStream, KNone };

struct TResultPageArgs {
    QString FKeyword;
    int FPage = 1;
    int FPerPage = 20;
    bool FBig = false;       // 500 padded entries, about 1 MB
    bool FHighlight = false; // matched words in <b>, as real result pages mark them
};

QString SitePage(const QString &strTitle, const QString &strBody);
QString ResultPage(const QList<const TSiteSong *> &found, const QList<TSiteSong> &all, const TResultPageArgs &args);
QString WatchPage(const TSiteSong &song, const QString &strToken, const QString &strBase, EStreamMap map);
QString UnavailableWatchPage(const QString &strId);
QByteArray InfoAnswer(const TSiteSong *pSong, const QString &strToken);
QString ChartPage(const QString &strCategory, int iCategory, const QList<const TSiteSong *> &chart, int iPage,
                  int iPerPage);
QString HotPage(const QList<const TSiteSong *> &hot);
QString InfoPage();
QString ServicePage(const TSiteSong &song);
QString NamedPage(const QString &strName); // home, help, support; empty when unknown
QString ErrorPage(int iStatus, const QString &strText);
QString ThousandsText(qint64 iValue); // 1234567 -> "1,234,567"
// Link form of a title for zoz: links: form-encoded, then every "%" written as "%25".
QString TitleLinkForm(const QString &strTitle);

} // namespace velmaro::site
