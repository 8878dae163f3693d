/*
 * Adapts SiteProcess to GoogleTest: the free helpers turn start and folder-writing failures into
 * AssertionResults that carry the reason. SiteSuite keeps one site in static members shared by all
 * tests of a suite. StartSite stores any failure in FStartError, and SiteUp reports it at each
 * test's SetUp, so a failed start fails the tests rather than the suite setup.
 */
#include "SiteSuite.h"

#include "FileFixtures.h"
#include "MediaTools.h"
#include "SettingsFolders.h"
#include "TestEnv.h"

#include <QDir>
#include <QFile>

namespace velmaro::test {

::testing::AssertionResult Started(SiteProcess &site)
{
    QString error;
    if (site.Start(&error))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << error.toStdString();
}

::testing::AssertionResult MakeSiteProgramFolder(const SiteProcess &site, const QString &strFolder,
                                                 const QStringList &programs, const QMap<QString, QString> &extra)
{
    // A copy failure is reported before the oem file is written, so the folder is never half
    // prepared with only site addresses.
    if (!CopyProgramFolder(strFolder, programs))
        return ::testing::AssertionFailure() << "program folder not made: " << strFolder.toStdString();
    QString error;
    if (!site.WriteOemConstDat(strFolder, extra, &error))
        return ::testing::AssertionFailure() << "program folder: " << error.toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult MakeSiteSettings(const SiteProcess &site, const QString &strRoot,
                                            const QMap<QString, QString> &extra,
                                            std::unique_ptr<TCLSettings> &settings)
{
    const TCLSettingsFolders folders = SettingsFoldersUnder(strRoot);
    const QString program = folders.FProgramFolder;
    const QString constDat = QDir(program).filePath(QStringLiteral("const.dat"));
    QDir().mkpath(program);
    // Any earlier const.dat is removed first, because QFile::copy does not overwrite an existing
    // target.
    QFile::remove(constDat);
    if (!QFile::copy(QDir(BinDir()).filePath(QStringLiteral("const.dat")), constDat))
        return ::testing::AssertionFailure() << "cannot copy const.dat to " << program.toStdString();
    QString error;
    if (!site.WriteOemConstDat(program, extra, &error))
        return ::testing::AssertionFailure() << error.toStdString();
    // The old settings object is destroyed before the new one is built, so the two never use the
    // same files at once.
    settings.reset();
    settings = std::make_unique<TCLSettings>(folders);
    return ::testing::AssertionSuccess();
}

bool SiteSuite::StartSite(const QStringList &extraArgs)
{
    // Restarting with other arguments deletes the old SiteProcess, whose destructor stops its
    // child, and clears the old reason.
    StopSite();
    FSite = new SiteProcess(extraArgs);
    // Supplies a fallback reason, so an empty FStartError always means the start succeeded.
    if (!FSite->Start(&FStartError) && FStartError.isEmpty())
        FStartError = QStringLiteral("velmaro-site did not come up");
    return FStartError.isEmpty();
}

void SiteSuite::StopSite()
{
    delete FSite;
    FSite = nullptr;
    FStartError.clear();
}

::testing::AssertionResult SiteSuite::SiteUp()
{
    // A stored start or preparation error is reported ahead of the checks below.
    if (!FStartError.isEmpty())
        return ::testing::AssertionFailure() << FStartError.toStdString();
    if (!FSite)
        return ::testing::AssertionFailure() << "no site: the suite did not start one";
    // Catches a site that came up but has since exited, giving its stderr log as the reason.
    if (!FSite->IsRunning())
        return ::testing::AssertionFailure() << "velmaro-site has ended: " << FSite->ErrorOutput().toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace velmaro::test
