#pragma once

#include "core/common/NameValueList.h"
#include "core/common/SettingLookup.h"
#include "core/song/UrlInfo.h"

#include <QString>

namespace velmaro {

class IUserPrompt;

// The main window's run-time record: service parameters, current keyword and page, the
// entry being played and the record of the last action.
class TCurrentInfo {
public:
    // settings reads SearchKeyURL and DownloadURL; prompt and appText show the message when
    // the service parameters are missing (either may be empty: then nothing is shown).
    TCurrentInfo(TSettingLookup settings, IUserPrompt *prompt, TTextLookup appText);

    // Loads the service parameters (SearchKeyURL, DownloadURL) into MDInfo. False, after
    // telling the user, when there is no search address.
    bool GetMDInfo();

    QString DownloadListFileName;
    TNameValueList MDInfo;
    int Page = 0;
    int PID = 0;
    QString Keyword;
    QString FlvURL;
    TUrlInfo URLInfo;
    int FlashPlayerWidth = 0;
    int FlashPlayerHeight = 0;

private:
    TSettingLookup FSettings;
    IUserPrompt *FPrompt = nullptr;
    TTextLookup FAppText;
};

} // namespace velmaro
