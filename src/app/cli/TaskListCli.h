#pragma once

#include "core/common/UserPrompt.h"

#include <QString>

#include <functional>

// What the task commands of the command line share: where the task list lives, the texts of
// the language data and a prompt that prints instead of asking.
namespace velmaro::cli {

// The task list file in the user data folder.
QString TaskListFileName();

// Folder of the conversion module: the executable's own folder, where the installation puts
// its binaries (a program-data override does not move them).
QString ModuleFolder();

// Texts of the language section AppRes.
std::function<QString(const QString &strKey)> AppTextLookup();

// Prints messages on standard error; questions are answered with the default (Cancel / No).
class TPrintingPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons,
                             PromptKind kind, int iShowAgainId) override;
};

} // namespace velmaro::cli
