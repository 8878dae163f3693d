#pragma once

#include "core/common/SettingLookup.h"
#include "core/common/TextFilter.h"

#include <QSet>
#include <QString>

#include <functional>

// The mark a result entry carries when its song is already here: queued in the task list,
// made from this very video, or made from another video with the same artist and title.
// Everything is looked up in memory (hash sets of the task list and the library index) and
// one stat of a found file: no network.
namespace velmaro {

class TSongLibrary;

enum class ESongBadge { KNone, KInList, KDownloaded, KMaybeDownloaded };

struct TSongBadge {
    ESongBadge Kind = ESongBadge::KNone;
    QString Path;   // the library song's file (KDownloaded, KMaybeDownloaded)
};

// Makes the badge of an entry (its video id and its title as the site gives it) as markup
// for the result page; empty for none.
using TBadgeMaker = std::function<QString(const QString &strVideoId, const QString &strTitle)>;

class TSongBadges {
public:
    // listIds: the video ids of the task list. appText gives the badge texts.
    TSongBadges(TSongLibrary &library, QSet<QString> listIds, TTextLookup appText);

    // A song made from this video comes first, then one in the list, then one made from
    // another video of the same artist and title.
    TSongBadge Lookup(const QString &strVideoId, const QString &strTitle);
    // The badge as an element of the page: its text as a real text node, a role and label for
    // screen readers, the path as its tooltip; "Downloaded" links to the song's folder.
    QString Html(const QString &strVideoId, const QString &strTitle);

private:
    QString Text(const QString &strKey) const { return FAppText ? FAppText(strKey) : strKey; }

    TSongLibrary &FLibrary;
    QSet<QString> FListIds;
    TTextFilter FListFilter;   // FListIds, asked first: a page's entries are seldom in the list
    TTextLookup FAppText;
    QString FInListText, FDownloadedText, FMaybeText;
    QString FKey;   // the key of the entry being looked up
};

// The maker for one page: the library is read again first when another program of ours
// changed its index.
TBadgeMaker MakeBadgeMaker(TSongLibrary &library, QSet<QString> listIds, TTextLookup appText);

} // namespace velmaro
