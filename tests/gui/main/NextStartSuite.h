#pragma once

// The real program started over a task list that an earlier run left, against a stand-in site
// of the suite: a program folder pointing at the site, and for each test settings and data
// folders of its own in which the unfinished tasks are continued without the question.
#include "SiteSuite.h"

#include "core/download/DownloadDef.h"
#include "core/frame/CLSettings.h"
#include "core/song/UrlInfo.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace velmaro::test {

class NextStartSuite : public SiteSuite {
protected:
    // Starts the site with extraArgs and makes the program folder <isolated root>/strFolder.
    static void StartSuite(const QStringList &extraArgs, const QString &strFolder);
    void SetUp() override;

    // A download of the catalogue's song under another title, in the album.
    static TUrlInfo Song(const SiteSong &song, const QString &strTitle, const QString &strAlbum);
    // Queues songs (each with its save path) into the list file as an earlier run leaves
    // them: queued, not fetched. Their temporary files, in that order.
    QStringList QueueForNextStart(QList<QPair<TUrlInfo, QString>> songs);
    QString UserData() const { return FDir.filePath(QStringLiteral("user")); }
    QString CommonData() const { return FDir.filePath(QStringLiteral("common")); }

    static inline QString FProgram;
    QTemporaryDir FDir;
    std::unique_ptr<TCLSettings> FSettings;
    QString FListFile;
};

} // namespace velmaro::test
