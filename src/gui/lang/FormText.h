#pragma once

#include <QString>
#include <QStringList>

namespace velmaro {

class TCLEngine;

// The text a window shows for one property of one of its controls, from the language data:
// section [strForm] (the window's class name), key strComp.strProp. The built-in English
// holds every key the windows use; a missing key shows as itself so it is easy to spot.
QString FormText(TCLEngine &engine, const QString &strForm, const QString &strComp,
                 const QString &strProp = QStringLiteral("Caption"));

// A list property ("Items", "Lines"): the items are separated by "<BR>".
QStringList FormTextList(TCLEngine &engine, const QString &strForm, const QString &strComp,
                         const QString &strProp = QStringLiteral("Items"));

// The text of an [AppRes] key, the key itself when it has none.
QString AppText(TCLEngine &engine, const QString &strKey);

} // namespace velmaro
