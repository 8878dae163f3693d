#pragma once

// A download manager wired to a running stand-in site, with settings of its own.
#include "EventWait.h"
#include "SiteSuite.h"

#include "core/download/MultiDownloader.h"
#include "core/frame/CLSettings.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace velmaro {
inline void PrintTo(EDownloadState state, std::ostream *os) { *os << int(state); }
} // namespace velmaro

namespace velmaro::test {

// One state event as the owner saw it, with the task found at the reported index then.
struct TStateEvent {
    int index;
    EDownloadState state;
    TDownloadItem *item;
};

class SiteTasks : public SiteSuite {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    // Settings whose addresses point at the site, with extra keys over them.
    void MakeSettings(const QMap<QString, QString> &extra = {});
    // Appends a task the way the intake does: service address + id, KYouTube step.
    TDownloadItem *AddSong(const QString &strId);
    bool AllEnded() const;
    QList<TStateEvent> EventsOf(const TDownloadItem *item) const;

    static QStringList FIds;
    QTemporaryDir FDir;
    std::unique_ptr<TCLSettings> FSettings;
    TMultiDownloader FManager;
    QList<TStateEvent> FEvents;
    QList<std::pair<TDownloadItem *, quint32>> FProgress;
    QList<std::pair<TDownloadItem *, QString>> FFinished;
    int FAppended = 0;
};

} // namespace velmaro::test
