/*
 * Translates one window. An applier, a child of its owner, registers with the language data and
 * reads and writes the texts of the owner and its named descendants in one section, by default the
 * owner's class name. Components gathers those objects depth-first. ApplyData writes each property
 * found in the data to its object, and UpdateData does the reverse: it copies present values into
 * the data, then asks the data to update. Subtrees with an applier of their own, and other
 * windows, are left to their own appliers.
 */
#include "gui/lang/CLMultiLang.h"

#include "core/lang/CLMultiLangData.h"
#include "gui/lang/CLPropertyAdapter.h"

#include <QToolButton>
#include <QWidget>

namespace velmaro {

namespace {

bool IsQtPart(const QObject *o)
{
    // Qt names its internal children with a qt_ prefix.
    return o->objectName().startsWith(QLatin1StringView("qt_"));
}

bool HasOwnApplier(const QObject *o)
{
    // Only direct children are checked.
    for (const QObject *child : o->children()) {
        if (qobject_cast<const TCLMultiLang *>(child))
            return true;
    }
    return false;
}

void Collect(const QObject *parent, QList<QObject *> &list)
{
    for (QObject *child : parent->children()) {
        // Appliers and language data objects are neither translated nor searched.
        if (qobject_cast<TCLMultiLang *>(child) || qobject_cast<TCLMultiLangData *>(child))
            continue;
        auto *widget = qobject_cast<QWidget *>(child);
        // Menus are windows too, but they are translated with their owner.
        if (widget && (widget->isWindow() && !widget->inherits("QMenu")))
            continue; // a window of its own: its applier translates it
        if (HasOwnApplier(child))
            continue; // an embedded frame with its own section
        // Qt's own parts (a tab widget's page stack) are not translated, but hold what is.
        if (!child->objectName().isEmpty() && !IsQtPart(child))
            list.append(child);
        Collect(child, list);
    }
}

// A component that an action drives takes its texts from the action.
bool LinkedToAction(const QObject *o)
{
    // A tool button with a default action shows that action's texts.
    const auto *button = qobject_cast<const QToolButton *>(o);
    return button && button->defaultAction();
}

} // namespace

TCLMultiLang::TCLMultiLang(QWidget *pOwner, TCLMultiLangData *pLanguageData,
                           const QString &strSection)
    : QObject(pOwner), FOwner(pOwner),
      FSection(strSection.isEmpty() ? LangClassName(pOwner) : strSection)
{
    setObjectName(QString()); // an applier is never translated itself
    SetLanguageData(pLanguageData);
    // When the data is set to apply automatically, the texts are put on right away.
    if (FLanguageData && FLanguageData->AutoApply())
        ApplyData();
}

TCLMultiLang::~TCLMultiLang()
{
    if (FLanguageData)
        FLanguageData->RemoveClient(this);
}

void TCLMultiLang::SetLanguageData(TCLMultiLangData *pData)
{
    // Leaving the old data before joining the new keeps the applier a client of at most one data
    // object.
    if (FLanguageData)
        FLanguageData->RemoveClient(this);
    FLanguageData = pData;
    if (FLanguageData)
        FLanguageData->AddClient(this);
}

QList<QObject *> TCLMultiLang::Components() const
{
    QList<QObject *> list;
    // The owner comes first when it is named, then its descendants in depth-first order.
    if (!FOwner->objectName().isEmpty())
        list.append(FOwner);
    Collect(FOwner, list);
    return list;
}

void TCLMultiLang::ApplyData()
{
    if (!FLanguageData)
        return;
    for (QObject *com : Components())
        ApplyProp(com);
    // The signal follows once every component has its texts.
    emit OnChangeLanguage(this);
}

void TCLMultiLang::ApplyProp(QObject *pCom)
{
    if (!FLanguageData || !pCom || pCom->objectName().isEmpty())
        return;
    const QString comp = pCom->objectName();
    for (const TLangProperty &prop : ListLangProperties(pCom)) {
        QString value;
        // Properties the data lacks keep their present values.
        if (FLanguageData->GetProp(FSection, comp, prop.Name, value))
            WriteLangProperty(pCom, prop.Name, value);
    }
}

void TCLMultiLang::UpdateData()
{
    if (!FLanguageData)
        return;
    for (QObject *com : Components())
        ExportComponent(com);
    // The data's own UpdateData runs once, after every component has been written.
    FLanguageData->UpdateData();
}

void TCLMultiLang::ExportComponent(QObject *pCom)
{
    // Called only from UpdateData, after the data pointer has been checked.
    if (FLanguageData->ExcludeWithAction() && LinkedToAction(pCom))
        return;
    const QString comp = pCom->objectName();
    const QString className = LangClassName(pCom);
    for (const TLangProperty &prop : ListLangProperties(pCom)) {
        // Alias properties are applied when read from the data, but they are never exported.
        if (prop.Alias)
            continue;
        if (FLanguageData->IsPropExcluded(className, comp, prop.TypeName, prop.Name))
            continue;
        if (FLanguageData->ExcludeEmptyProp() && prop.Value.isEmpty())
            continue;
        FLanguageData->SetProp(FSection, comp, prop.Name, prop.Value);
    }
}

void TCLMultiLang::ClearData()
{
    if (FLanguageData)
        FLanguageData->ClearForm(FSection);
}

bool TCLMultiLang::GetProp(const QString &strForm, const QString &strComp,
                           const QString &strProp, QString &strValue) const
{
    return FLanguageData && FLanguageData->GetProp(strForm, strComp, strProp, strValue);
}

QString TCLMultiLang::GetResString(const QString &strName) const
{
    QString value = strName;
    // With no entry in ResString, the name itself is returned.
    GetProp(QStringLiteral("ResString"), QString(), strName, value);
    return value;
}

QString TCLMultiLang::Language() const
{
    return FLanguageData ? FLanguageData->CurrentLanguage() : QString();
}

} // namespace velmaro
