/*
 * Loads the song list and category names from two tab-separated files and answers lookups over
 * them. Load reads both files completely before touching the stored lists. The query methods
 * return pointers into FSongs, which stay valid until the next Load changes it. Chart and Hot
 * share ByViews for their ordering.
 */
#include "SiteCatalog.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace velmaro::site {

namespace {
bool ReadTsv(const QString &strPath, int iColumns, QList<QStringList> &rows, QString *pError)
{
    QFile file(strPath);
    if (!file.open(QIODevice::ReadOnly)) {
        if (pError)
            *pError = QStringLiteral("cannot read %1: %2").arg(strPath, file.errorString());
        return false;
    }
    // lineNo also counts skipped lines, so an error names the line as the file numbers it.
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        QString line = QString::fromUtf8(file.readLine());
        // LF and CR LF endings are both removed before splitting, so the last column never ends in
        // a CR.
        while (line.endsWith(u'\n') || line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Splitting keeps empty fields, so an empty artist column still counts toward the seven.
        const QStringList cols = line.split(u'\t');
        if (cols.size() != iColumns) {
            if (pError)
                *pError = QStringLiteral("%1:%2: expected %3 columns").arg(strPath).arg(lineNo).arg(iColumns);
            return false;
        }
        rows.append(cols);
    }
    return true;
}

QList<const TSiteSong *> ByViews(QList<const TSiteSong *> list)
{
    // The sort is stable, so songs with equal views keep catalog order.
    std::stable_sort(list.begin(), list.end(),
                     [](const TSiteSong *a, const TSiteSong *b) { return a->FViews > b->FViews; });
    return list;
}
} // namespace

QString TSiteSong::VideoTitle() const
{
    return FArtist.isEmpty() ? FTitle : FArtist + u" - "_s + FTitle;
}

bool TSiteCatalog::Load(const QString &strDataDir, QString *pError)
{
    QList<QStringList> songRows, catRows;
    // Both files are read before the lists are cleared, so a read or column-count error leaves the
    // previous catalog in place.
    if (!ReadTsv(QDir(strDataDir).filePath(QStringLiteral("catalog.tsv")), 7, songRows, pError)
        || !ReadTsv(QDir(strDataDir).filePath(QStringLiteral("categories.tsv")), 2, catRows, pError))
        return false;
    FSongs.clear();
    FCategories.clear();
    for (const QStringList &row : catRows)
        FCategories.append(row.at(1));
    for (const QStringList &row : songRows) {
        TSiteSong s;
        s.FId = row.at(0);
        s.FTitle = row.at(1);
        s.FArtist = row.at(2);
        s.FDuration = row.at(3);
        // A views or category field that is not a number becomes 0.
        s.FViews = row.at(4).toLongLong();
        s.FMedia = row.at(5);
        s.FCategory = row.at(6).toInt();
        FSongs.append(s);
    }
    // By this point both lists have already been replaced, so an empty catalog leaves the new
    // categories and no songs.
    if (FSongs.isEmpty()) {
        if (pError)
            *pError = QStringLiteral("the catalog in %1 is empty").arg(strDataDir);
        return false;
    }
    return true;
}

const TSiteSong *TSiteCatalog::Find(const QString &strId) const
{
    for (const TSiteSong &s : FSongs)
        if (s.FId == strId)
            return &s;
    return nullptr;
}

QList<const TSiteSong *> TSiteCatalog::Search(const QString &strKeyword) const
{
    QStringList words;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    for (const QString &w : strKeyword.split(blanks, Qt::SkipEmptyParts))
        if (std::any_of(w.begin(), w.end(), [](QChar c) { return c.isLetterOrNumber(); }))
            words.append(w.toCaseFolded());
    QList<const TSiteSong *> found;
    if (words.isEmpty())
        return found;
    for (const TSiteSong &s : FSongs) {
        const QString hay = (s.FTitle + u' ' + s.FArtist).toCaseFolded();
        if (std::all_of(words.begin(), words.end(), [&](const QString &w) { return hay.contains(w); }))
            found.append(&s);
    }
    return found;
}

QList<const TSiteSong *> TSiteCatalog::Chart(int iCategory) const
{
    QList<const TSiteSong *> list;
    for (const TSiteSong &s : FSongs)
        if (s.FCategory == iCategory)
            list.append(&s);
    return ByViews(list);
}

QList<const TSiteSong *> TSiteCatalog::Hot(int iCount) const
{
    QList<const TSiteSong *> list;
    for (const TSiteSong &s : FSongs)
        list.append(&s);
    list = ByViews(list);
    // A count above the list size keeps the whole list.
    if (list.size() > iCount)
        list.resize(iCount);
    return list;
}

} // namespace velmaro::site
