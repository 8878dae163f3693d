#pragma once

#include <QList>
#include <QString>

class QObject;

namespace velmaro {

// One translatable property of a component under the name the language files use.
struct TLangProperty {
    QString Name;     // "Caption", "Hint", "Items", "Columns[0].Caption", ...
    QString TypeName; // "string", or "TStrings" for a list written one item per line
    QString Value;    // the present text; a list's items joined by line breaks
    bool Alias = false; // another name for a text listed under its own name: read, not exported
};

// The one place that knows how the property names of the language files land on Qt's
// widgets. Per kind (the first matching row wins for a name):
//   any window (QWidget::isWindow), QDockWidget   Caption = window title
//   QAbstractButton (push, check, radio, tool)    Caption = text
//   QLabel                                         Caption = text; a word-wrapped or multi-line
//                                                  label is a text block: Lines = its lines
//                                                  (each name also works for the other kind);
//                                                  a label that is one link keeps the link and
//                                                  takes the caption as the link's text
//   QGroupBox                                      Caption = title
//   page of a QTabWidget / QToolBox                Caption = its tab / item text
//   QAction                                        Caption = text, Hint = tool tip
//   QMenu                                          Caption = title
//   QComboBox, QListWidget                         Items = the item texts (the selection stays)
//   QComboBox (editable), QLineEdit                Text = the edited text
//   QLineEdit                                      TextHint = the placeholder text
//   QPlainTextEdit, QTextEdit                      Lines = the plain text
//   QTreeView, QTableView (header captions)        Columns[i].Caption = header of column i
//   QSystemTrayIcon                                Hint = tool tip
//   every QWidget                                  Hint = tool tip; AccessibleName when set
// The component's name (objectName) is never a property: names are not translated.
QList<TLangProperty> ListLangProperties(QObject *pObject);

// Writes one property by its language name; false when the object has no such property.
// A "TStrings" value is split at line breaks; a trailing break adds no empty item.
bool WriteLangProperty(QObject *pObject, const QString &strProp, const QString &strValue);

// The class name the language files know a component by: the C++ class without namespace.
QString LangClassName(const QObject *pObject);

} // namespace velmaro
