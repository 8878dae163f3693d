#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The songs the stand-in site knows: read from catalog.tsv (tab-separated UTF-8, one song a
// line: id, title, artist, duration, views, media clip, category) and categories.tsv.
namespace velmaro::site {

struct TSiteSong {
    QString FId;
    QString FTitle;
    QString FArtist;   // may be empty
    QString FDuration; // as shown, m:ss
    qint64 FViews = 0;
    QString FMedia;    // clip key of the media cache
    int FCategory = 0;

    // The title a video of this song carries on the site: "Artist - Title".
    QString VideoTitle() const;
};

class TSiteCatalog {
public:
    bool Load(const QString &strDataDir, QString *pError);

    const QList<TSiteSong> &Songs() const { return FSongs; }
    const QStringList &Categories() const { return FCategories; }
    const TSiteSong *Find(const QString &strId) const;

    // Songs whose title or artist holds every word of the keyword (without regard to case);
    // words without a letter or digit ("-", "&") are ignored. Catalog order.
    QList<const TSiteSong *> Search(const QString &strKeyword) const;
    // Songs of one category, most viewed first.
    QList<const TSiteSong *> Chart(int iCategory) const;
    // The most viewed songs of all.
    QList<const TSiteSong *> Hot(int iCount) const;

private:
    QList<TSiteSong> FSongs;
    QStringList FCategories;
};

} // namespace velmaro::site
