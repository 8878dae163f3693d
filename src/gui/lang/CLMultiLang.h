#pragma once

#include "core/lang/CLMultiLangClient.h"
#include "core/lang/CLMultiLangData.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace velmaro {


// Puts the current language's texts into one window, frame or dialog (its owner) and into
// every named component inside it, by property name: no window code names a caption. The
// owner's class name (without namespace) is the section ("[TfrmMain]"); the key is
// "<objectName>.<Property>", the owner itself keyed by its own objectName ("frmMain.Caption").
//
// Create it last in the owner's constructor, when the components exist: it registers with the
// language data and, with the data's AutoApply, applies the texts at once. Every later
// language load applies them again. It is a child of the owner and goes with it.
//
// The walk covers the owner's descendants with a name, except Qt's own parts ("qt_..."),
// separate windows (a dialog is translated by its own applier) and anything inside a child
// frame that carries an applier of its own.
class TCLMultiLang : public QObject, public ICLMultiLangClient {
    Q_OBJECT
public:
    // strSection empty: the owner's class name.
    TCLMultiLang(QWidget *pOwner, TCLMultiLangData *pLanguageData,
                 const QString &strSection = QString());
    ~TCLMultiLang() override;

    // Unregisters from the old data and registers with the new one, without applying.
    void SetLanguageData(TCLMultiLangData *pData);
    TCLMultiLangData *LanguageData() const { return FLanguageData; }
    QWidget *Owner() const { return FOwner; }
    const QString &Section() const { return FSection; }

    // ICLMultiLangClient
    void ApplyData() override;   // texts of the current language into the window
    void UpdateData() override;  // template export: the window's present texts into the data
    void ClearData() override;   // drops the window's section from the current language

    // Writes the texts into one component. A property that neither the current language nor
    // the English texts have an entry for keeps the text it has now.
    void ApplyProp(QObject *pCom);

    bool GetProp(const QString &strForm, const QString &strComp, const QString &strProp,
                 QString &strValue) const;
    // strName from [ResString], or strName itself when absent.
    QString GetResString(const QString &strName) const;
    // Display name of the current language; empty without language data.
    QString Language() const;

    // The owner and its translatable components, in walk order.
    QList<QObject *> Components() const;

signals:
    // After the texts were applied: the owner fills in what it composes itself.
    void OnChangeLanguage(velmaro::TCLMultiLang *pSender);

private:
    void ExportComponent(QObject *pCom);

    QWidget *FOwner;
    QPointer<TCLMultiLangData> FLanguageData;
    QString FSection;
};

} // namespace velmaro
