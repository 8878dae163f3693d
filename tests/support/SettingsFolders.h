#pragma once

#include "core/frame/CLSettings.h"

#include <QString>

// The folders a test's settings store reads and writes, all under one root of the test's own.
namespace velmaro::test {

// <root>/program, with the per-user and all-users data in <root>/userdata and <root>/common.
inline TCLSettingsFolders SettingsFoldersUnder(const QString &strRoot)
{
    TCLSettingsFolders folders;
    folders.FProgramFolder = strRoot + QStringLiteral("/program");
    folders.FUserDataOverride = strRoot + QStringLiteral("/userdata");
    folders.FCommonDataOverride = strRoot + QStringLiteral("/common");
    return folders;
}

// For a test about where data is looked up: <root>/program, the desktop's per-user and
// all-users places <root>/appdata and <root>/varlib, and the data in <root>/user and
// <root>/common.
inline TCLSettingsFolders LookupFoldersUnder(const QString &strRoot)
{
    TCLSettingsFolders folders;
    folders.FProgramFolder = strRoot + QStringLiteral("/program");
    folders.FUserAppData = strRoot + QStringLiteral("/appdata");
    folders.FCommonAppData = strRoot + QStringLiteral("/varlib");
    folders.FUserDataOverride = strRoot + QStringLiteral("/user");
    folders.FCommonDataOverride = strRoot + QStringLiteral("/common");
    return folders;
}

} // namespace velmaro::test
