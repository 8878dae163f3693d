/*
 * Fetches window and application texts from the engine's language data and never returns an empty
 * miss. A missing window entry shows as "Comp.Prop", a missing or empty app string as its key, and
 * FormTextList splits a looked-up text into items.
 */
#include "gui/lang/FormText.h"

#include "gui/frame/CLEngine.h"
#include "core/lang/CLMultiLangData.h"

#include <QRegularExpression>

namespace velmaro {

QString FormText(TCLEngine &engine, const QString &strForm, const QString &strComp,
                 const QString &strProp)
{
    QString value;
    if (!engine.LangData().GetProp(strForm, strComp, strProp, value))
        return strComp + u'.' + strProp;
    return value;
}

QStringList FormTextList(TCLEngine &engine, const QString &strForm, const QString &strComp,
                         const QString &strProp)
{
    QString text = FormText(engine, strForm, strComp, strProp);
    text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    // "<BR>" in any letter case, CRLF and LF all separate items, so "One<br>Two\r\n" gives "One"
    // and "Two".
    QStringList items = text.split(QRegularExpression(QStringLiteral("\r?\n")));
    // A trailing break ends the last item; it adds no empty one.
    if (!items.isEmpty() && items.last().isEmpty())
        items.removeLast();
    return items;
}

QString AppText(TCLEngine &engine, const QString &strKey)
{
    const QString text = engine.GetAppString(strKey);
    // An empty string counts as missing here, unlike FormText, which keeps an empty entry.
    return text.isEmpty() ? strKey : text;
}

} // namespace velmaro
