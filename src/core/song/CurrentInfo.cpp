/*
 * Holds the main window's run-time state. GetMDInfo fills MDInfo from the settings lookup and
 * warns through the prompt when no search address is set.
 */
#include "core/song/CurrentInfo.h"

#include "core/common/UserPrompt.h"

namespace velmaro {

TCurrentInfo::TCurrentInfo(TSettingLookup settings, IUserPrompt *prompt, TTextLookup appText)
    : FSettings(std::move(settings)), FPrompt(prompt), FAppText(std::move(appText))
{
}

bool TCurrentInfo::GetMDInfo()
{
    // Cleared first, so a failed call leaves MDInfo empty.
    MDInfo.Clear();
    const QString searchKeyUrl = FSettings ? FSettings(QStringLiteral("SearchKeyURL")) : QString();
    if (searchKeyUrl.isEmpty()) {
        if (FPrompt) {
            const QString key = QStringLiteral("MsgBox.InfoGetting");
            // Without appText, the message key itself is shown as the text.
            FPrompt->ShowMessage(key, FAppText ? FAppText(key) : key, PromptButtons::Ok,
                                 PromptKind::Warning);
        }
        return false;
    }
    // Added as lines, not set by name: "DownloadURL=" stays even when the setting is empty.
    MDInfo.Add(QStringLiteral("SearchKeyURL=") + searchKeyUrl);
    MDInfo.Add(QStringLiteral("DownloadURL=") + FSettings(QStringLiteral("DownloadURL")));
    return true;
}

} // namespace velmaro
