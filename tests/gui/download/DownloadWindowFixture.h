#pragma once

// A window hosting the download list, wired to a running stand-in site, with settings, an
// engine and a prompt of its own; the real conversion module and the real web engine.
#include "EventWait.h"
#include "SiteSuite.h"

#include "core/common/UserPrompt.h"
#include "gui/download/DownloadRelay.h"
#include "core/song/UrlInfo.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"

#include <QMap>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmaro::test {

// Records the questions and answers them from a table (OK / Yes by default).
class TRecordingPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons,
                             PromptKind kind, int iShowAgainId) override;
    QStringList Keys;
    QMap<QString, PromptAnswer> Answers;
};

// The window's part that holds the list: the task actions and the list view docked in it.
struct THostWindow {
    THostWindow();
    ~THostWindow();
    std::unique_ptr<QWidget> Window;
    TDownloadActions Actions;
};

class DownloadWindow : public SiteSuite {
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Settings in a folder of their own whose addresses point at the site (FSite unless
    // another is given).
    void MakeSettings(const QMap<QString, QString> &extra = {}, SiteProcess *pSite = nullptr);
    // Settings, engine and relay anew, on the given site: what SetUp does with FSite.
    void StartOn(SiteProcess &site);
    // The relay and its list in a host window (a second call makes a new one: a restart).
    void MakeRelay();
    // Exit as the window does it: the question while songs are fetched or converted, then
    // the session's shutdown. False when the answer keeps the window.
    bool CloseQuery();
    TUrlInfo SongInfo(int iSong, const QString &strTitle = QString()) const;
    // Queues song iSong to be saved in the music folder as strName.
    bool Queue(int iSong, const QString &strName, int iRate = 1);
    QString MusicDir() const { return FDir.filePath(QStringLiteral("Music")); }
    QString ListFile() const { return FDir.filePath(QStringLiteral("userdata/downloadlist.sav")); }
    bool AllEnded() const;
    int RowOf(const QString &strSavePath) const;
    QString Status(int iRow) const;

    static QList<SiteSong> FSongs;
    QTemporaryDir FDir;
    std::unique_ptr<TCLSettings> FSettings;
    std::unique_ptr<TCLMultiLangData> FLang;
    std::unique_ptr<TCLEngine> FEngine;
    TRecordingPrompt FPrompt;
    std::unique_ptr<TDownloadRelay> FRelay;
    std::unique_ptr<THostWindow> FHost;
};

} // namespace velmaro::test
