/*
 * Builds the text and the page shown when a page cannot be fetched or built, by filling lookup
 * texts and a template. Every text lookup falls back to its key name.
 */
#include "core/browse/MessagePage.h"

#include "core/browse/PatternSettings.h"
#include "core/template/YewTpl.h"

namespace velmaro {

namespace {

QString Text(const TTextLookup &appText, const QString &strKey)
{
    const QString text = appText ? appText(strKey) : QString();
    // A missing lookup or an empty text shows the key itself, so a message is never blank.
    return text.isEmpty() ? strKey : text;
}

} // namespace

QString FetchFailedText(const TTextLookup &appText, const QString &strUrl, int iStatus)
{
    QString reason;
    if (strUrl.isEmpty())
        reason = Text(appText, QStringLiteral("Text.FetchNoAddress"));
    else if (iStatus > 0)
        reason = Text(appText, QStringLiteral("Text.FetchStatus")).replace(QStringLiteral("{1}"), QString::number(iStatus));
    else
        reason = Text(appText, QStringLiteral("Text.FetchNoAnswer"));
    QString text = Text(appText, QStringLiteral("Text.FetchFailed"));
    // One pass over the placeholders: an address holding "{2}" must stay as it is.
    QString out;
    // Only {1} and {2} count as placeholders, and other braces are copied through. Because
    // inserted text is not scanned again, a text of "{1}: {2}" with address "a{2}" gives "a{2}: "
    // followed by the reason.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'{' && i + 2 < text.size() && text.at(i + 2) == u'}'
            && (text.at(i + 1) == u'1' || text.at(i + 1) == u'2')) {
            out += text.at(i + 1) == u'1' ? strUrl : reason;
            i += 2;
        } else {
            out += text.at(i);
        }
    }
    return out;
}

QString BuildMessagePage(const QString &strTemplateFile, const QString &strTitle,
                         const QString &strMessage)
{
    const QString title = EscapeHtmlText(strTitle);
    const QString message = EscapeHtmlText(strMessage);
    TYewTpl tpl;
    if (!tpl.LoadTpl(strTemplateFile)) {
        // The bare page puts the escaped title in both the title element and the heading.
        return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                              "</head><body><h1>%1</h1><p role=\"alert\">%2</p></body></html>")
            .arg(title, message);
    }
    tpl.SetVar(QStringLiteral("TITLE"), title);
    tpl.SetVar(QStringLiteral("MESSAGE"), message);
    tpl.MakeHtml();
    return tpl.Html();
}

} // namespace velmaro
