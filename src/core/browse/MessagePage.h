#pragma once

#include "core/common/SettingLookup.h"

#include <QString>

// The page shown in place of one that could not be fetched or built: it says which address
// and what failed, so the loading page does not stay forever.
namespace velmaro {

// The message of a failed fetch: Text.FetchFailed with the address and the reason (the HTTP
// status the site answered, no answer at all, or no address for the page).
QString FetchFailedText(const TTextLookup &appText, const QString &strUrl, int iStatus);

// Renders the message page from its template (full path; {TITLE} and {MESSAGE}, both put in
// as text, never as markup). Without a readable template a bare page carries the message.
QString BuildMessagePage(const QString &strTemplateFile, const QString &strTitle,
                         const QString &strMessage);

} // namespace velmaro
