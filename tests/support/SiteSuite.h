#pragma once

#include "SiteProcess.h"

#include "core/frame/CLSettings.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

// The stand-in site as the suites use it: one site for a whole suite, a site of a single
// test, and program folders and settings whose addresses point at a running site.
namespace velmaro::test {

// Starts the site and waits until it listens; a failure carries the reason:
// ASSERT_TRUE(Started(site)).
::testing::AssertionResult Started(SiteProcess &site);

// Makes strFolder a program folder (the named programs of build/bin and the installation
// data, see CopyProgramFolder) whose addresses name the site, with the extra keys on top.
::testing::AssertionResult MakeSiteProgramFolder(const SiteProcess &site, const QString &strFolder,
                                                 const QStringList &programs = {},
                                                 const QMap<QString, QString> &extra = {});

// Settings read from <strRoot>/program (the shipped const.dat and an oem.const.dat naming the
// site, with the extra keys) with their data in <strRoot>/userdata and <strRoot>/common.
// Replaces settings (the old store is gone before the new one reads the files).
::testing::AssertionResult MakeSiteSettings(const SiteProcess &site, const QString &strRoot,
                                            const QMap<QString, QString> &extra,
                                            std::unique_ptr<TCLSettings> &settings);

// A suite with one site for all its tests: started before the first test, ended after the
// last. A suite whose site needs options (faults, its own catalog, a log) starts it in its own
// SetUpTestSuite with StartSite(args). Each test fails at its start, with the reason, when
// the site did not come up or FStartError says why the suite cannot run; a SetUp of a suite's
// own asserts SiteUp() first.
class SiteSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { StartSite(); }
    static void TearDownTestSuite() { StopSite(); }
    void SetUp() override { ASSERT_TRUE(SiteUp()); }

    // Starts the suite's site with extraArgs for velmaro-site; false when it did not come up
    // (the reason is kept for SiteUp()).
    static bool StartSite(const QStringList &extraArgs = {});
    static void StopSite();
    static ::testing::AssertionResult SiteUp();

    static inline SiteProcess *FSite = nullptr;
    // Why the suite cannot run: the site did not come up, or the suite's own preparation
    // failed (a suite sets it then).
    static inline QString FStartError;
};

} // namespace velmaro::test
