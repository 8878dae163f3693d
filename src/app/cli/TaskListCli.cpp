/*
 * Supplies what the command-line task commands share: the task list's path in the user data
 * folder, the executable's folder for the conversion module, a key-to-text lookup over the
 * language section AppRes, and a prompt that prints each message to standard error and answers
 * without waiting for input.
 */
#include "app/cli/TaskListCli.h"

#include "app/cli/CliCommand.h"
#include "core/common/FileUtils.h"
#include "core/common/NameValueList.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"

#include <QFileInfo>

#include <memory>

namespace velmaro::cli {

QString TaskListFileName()
{
    return JoinPath(CLSettings().UserDataPath(), QStringLiteral("downloadlist.sav"));
}

QString ModuleFolder()
{
    return QFileInfo(GetModuleFile()).absolutePath();
}

std::function<QString(const QString &)> AppTextLookup()
{
    // Held by a shared pointer so the returned lambda keeps the texts alive after this function
    // returns.
    auto texts = std::make_shared<TNameValueList>();
    TCLMultiLangData lang;
    lang.GetSectionStrings(QStringLiteral("AppRes"), *texts);
    return [texts](const QString &strKey) {
        const QString text = texts->Value(strKey);
        // A key with no text, or an empty one, reads as the key itself.
        return text.isEmpty() ? strKey : text;
    };
}

PromptAnswer TPrintingPrompt::ShowMessage(const QString & /*strKey*/, const QString &strText,
                                          PromptButtons buttons, PromptKind /*kind*/, int /*iShowAgainId*/)
{
    QString text = strText;
    // The message goes to a terminal, so its "<BR>" breaks become line ends.
    text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"));
    Err(text);
    switch (buttons) {
    case PromptButtons::Ok:
        return PromptAnswer::Ok;
    // With no one to ask, each question takes the answer that declines.
    case PromptButtons::OkCancel:
        return PromptAnswer::Cancel;
    case PromptButtons::YesNo:
    case PromptButtons::YesNoCancel:
        return PromptAnswer::No;
    }
    return PromptAnswer::Cancel;
}

} // namespace velmaro::cli
