/*
 * Maps the language files' property names onto Qt objects through one static table of rows, each
 * pairing a name and type with a test, a getter and a setter. ListLangProperties reports each name
 * an object has once, adds the header captions of tree and table views, and sorts the result.
 * WriteLangProperty handles "Columns[i].Caption" itself, then writes through the first row whose
 * name matches case-insensitively and whose test accepts the object. Row order therefore decides
 * which text a name reaches when several rows fit one object: a top-level QGroupBox, for instance,
 * gets its window title as Caption, not its group title.
 */
#include "gui/lang/CLPropertyAdapter.h"

#include "core/common/TextLines.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBox>
#include <QTreeView>
#include <QTreeWidget>

#include <algorithm>
#include <functional>

namespace velmaro {

namespace {

// Rows point at these two strings instead of holding their own copies.
const QString KString = QStringLiteral("string");
const QString KStrings = QStringLiteral("TStrings");

// A list value as the language files hold it: one item per line, no empty last item.
QStringList SplitItems(const QString &strValue)
{
    return SplitTextLines(strValue);
}

QString JoinItems(const QStringList &items)
{
    // Items are always joined with a bare line feed, so a list read back never contains carriage
    // returns.
    return items.join(QLatin1Char('\n'));
}

// The tab widget and index of a page, when the object is one.
QTabWidget *TabOfPage(QObject *o, int &index)
{
    // A QTabWidget holds its pages in an internal QStackedWidget, so a page's parent is the stack
    // and the stack's parent the tab widget. index is -1 and the result nullptr when either link
    // fails or indexOf does not know the page.
    auto *page = qobject_cast<QWidget *>(o);
    auto *stack = page ? qobject_cast<QStackedWidget *>(page->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    index = tabs ? tabs->indexOf(page) : -1;
    return index >= 0 ? tabs : nullptr;
}

QToolBox *ToolBoxOfPage(QObject *o, int &index)
{
    auto *page = qobject_cast<QWidget *>(o);
    // A tool box keeps each page in a scroll area's viewport: walk up to the box.
    QWidget *w = page ? page->parentWidget() : nullptr;
    // Climbs past the scroll area layers until a QToolBox or the top is reached; indexOf then
    // rejects widgets nested deeper inside a page, so only real pages answer.
    while (w && !qobject_cast<QToolBox *>(w))
        w = w->parentWidget();
    auto *box = qobject_cast<QToolBox *>(w);
    index = box ? box->indexOf(page) : -1;
    return index >= 0 ? box : nullptr;
}

bool IsTextBlock(const QLabel *label)
{
    // Decided from the label's present state: writing multi-line text into a plain label turns it
    // into a text block for every later lookup.
    return label->wordWrap() || label->text().contains(u'\n');
}

// A label whose whole text is one link: <a href="...">caption</a>.
const QRegularExpression &LinkPattern()
{
    // Only a label whose entire text is one anchor matches, with blanks allowed around it. Group 1
    // is the href and group 2 the link text, which may not contain '<'. For example, <a
    // href="x">Help</a> gives "Help".
    static const QRegularExpression link(
        QStringLiteral("^\\s*<a\\s+href\\s*=\\s*\"([^\"]*)\"\\s*>([^<]*)</a>\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    return link;
}

QString UnescapeHtml(QString text)
{
    // &amp; is replaced last so that "&amp;lt;" turns into "&lt;" and not into "<".
    return text.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"))
        .replace(QLatin1StringView("&gt;"), QLatin1StringView(">"))
        .replace(QLatin1StringView("&quot;"), QLatin1StringView("\""))
        .replace(QLatin1StringView("&#39;"), QLatin1StringView("'"))
        .replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
}

QString LabelCaption(const QLabel *label)
{
    const QRegularExpressionMatch m = LinkPattern().match(label->text());
    return m.hasMatch() ? UnescapeHtml(m.captured(2)) : label->text();
}

void SetLabelCaption(QLabel *label, const QString &strValue)
{
    // The old href is kept and the new caption is HTML-escaped, so "A & B" is stored as "A &amp;
    // B" and LabelCaption reads back "A & B".
    const QRegularExpressionMatch m = LinkPattern().match(label->text());
    if (m.hasMatch())
        label->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(m.captured(1), strValue.toHtmlEscaped()));
    else
        label->setText(strValue);
}

QAbstractItemModel *HeaderModel(QObject *o)
{
    // Only tree and table views (QTreeWidget included) report column headers. Other item views
    // report none.
    if (qobject_cast<QTreeView *>(o) || qobject_cast<QTableView *>(o))
        return static_cast<QAbstractItemView *>(o)->model();
    return nullptr;
}

void SetItems(QComboBox *box, const QStringList &items)
{
    // Equal counts rename in place and keep selection and item data. Otherwise the list is
    // rebuilt: the old index is kept if still in range, else the first item is selected, or -1
    // when empty. For example, index 3 with two new items gives 0. The blocker keeps
    // selection-change signals from firing during translation.
    const int current = box->currentIndex();
    const QSignalBlocker block(box);
    if (box->count() == items.size()) {
        for (int i = 0; i < items.size(); ++i)
            box->setItemText(i, items.at(i));
        return;
    }
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(current < items.size() ? current : (items.isEmpty() ? -1 : 0));
}

void SetItems(QListWidget *list, const QStringList &items)
{
    // Same rule as for the combo box, except that a current row no longer in range leaves the list
    // with no current row.
    if (list->count() == items.size()) {
        for (int i = 0; i < items.size(); ++i)
            list->item(i)->setText(items.at(i));
        return;
    }
    const int current = list->currentRow();
    list->clear();
    list->addItems(items);
    if (current >= 0 && current < items.size())
        list->setCurrentRow(current);
}

QStringList ItemTexts(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

QStringList ItemTexts(const QListWidget *list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->item(i)->text());
    return items;
}

// One row of the table: which objects have the property, how it reads and writes.
struct TRow {
    // The language-file name, compared case-insensitively by every lookup.
    const char *Name;
    const QString *Type;
    // True for a second name of a text already listed under its own name. It can be written and is
    // reported with the flag set, so exports can skip it.
    bool Alias;
    // Get and Set cast without checking, so they may run only on an object Has accepted.
    std::function<bool(QObject *)> Has;
    std::function<QString(QObject *)> Get;
    std::function<void(QObject *, const QString &)> Set;
};

template <class T> T *As(QObject *o) { return qobject_cast<T *>(o); }

const std::vector<TRow> &Rows()
{
    // For a text-block label, Lines (the fourth row) is its own name and Caption (the fifth) its
    // alias. A single-line label reverses this through the third and sixth rows. The broad QWidget
    // Hint row sits last among the Hints, and AccessibleName applies only while the widget already
    // has a non-empty accessible name.
    static const std::vector<TRow> rows = {
        {"Caption", &KString, false,
         [](QObject *o) {
             // A popup QMenu is itself a window. It is kept out here so that its Caption reaches
             // the menu-title row further down.
             return As<QDockWidget>(o)
                 || (As<QWidget>(o) && As<QWidget>(o)->isWindow() && !As<QMenu>(o));
         },
         [](QObject *o) { return As<QWidget>(o)->windowTitle(); },
         [](QObject *o, const QString &v) { As<QWidget>(o)->setWindowTitle(v); }},
        {"Caption", &KString, false, [](QObject *o) { return As<QAbstractButton>(o) != nullptr; },
         [](QObject *o) { return As<QAbstractButton>(o)->text(); },
         [](QObject *o, const QString &v) { As<QAbstractButton>(o)->setText(v); }},
        {"Caption", &KString, false,
         [](QObject *o) { return As<QLabel>(o) && !IsTextBlock(As<QLabel>(o)); },
         [](QObject *o) { return LabelCaption(As<QLabel>(o)); },
         [](QObject *o, const QString &v) { SetLabelCaption(As<QLabel>(o), v); }},
        {"Lines", &KStrings, false, [](QObject *o) { return As<QLabel>(o) && IsTextBlock(As<QLabel>(o)); },
         [](QObject *o) { return As<QLabel>(o)->text(); },
         [](QObject *o, const QString &v) { As<QLabel>(o)->setText(JoinItems(SplitItems(v))); }},
        // A language file may name a label's text either way.
        {"Caption", &KString, true, [](QObject *o) { return As<QLabel>(o) && IsTextBlock(As<QLabel>(o)); },
         [](QObject *o) { return As<QLabel>(o)->text(); },
         [](QObject *o, const QString &v) { As<QLabel>(o)->setText(v); }},
        {"Lines", &KStrings, true, [](QObject *o) { return As<QLabel>(o) && !IsTextBlock(As<QLabel>(o)); },
         [](QObject *o) { return LabelCaption(As<QLabel>(o)); },
         [](QObject *o, const QString &v) { SetLabelCaption(As<QLabel>(o), JoinItems(SplitItems(v))); }},
        {"Caption", &KString, false, [](QObject *o) { return As<QGroupBox>(o) != nullptr; },
         [](QObject *o) { return As<QGroupBox>(o)->title(); },
         [](QObject *o, const QString &v) { As<QGroupBox>(o)->setTitle(v); }},
        {"Caption", &KString, false, [](QObject *o) { int i; return TabOfPage(o, i) != nullptr; },
         [](QObject *o) { int i; return TabOfPage(o, i)->tabText(i); },
         [](QObject *o, const QString &v) { int i; TabOfPage(o, i)->setTabText(i, v); }},
        {"Caption", &KString, false, [](QObject *o) { int i; return ToolBoxOfPage(o, i) != nullptr; },
         [](QObject *o) { int i; return ToolBoxOfPage(o, i)->itemText(i); },
         [](QObject *o, const QString &v) { int i; ToolBoxOfPage(o, i)->setItemText(i, v); }},
        {"Caption", &KString, false, [](QObject *o) { return As<QAction>(o) != nullptr; },
         [](QObject *o) { return As<QAction>(o)->text(); },
         [](QObject *o, const QString &v) { As<QAction>(o)->setText(v); }},
        {"Hint", &KString, false, [](QObject *o) { return As<QAction>(o) != nullptr; },
         [](QObject *o) { return As<QAction>(o)->toolTip(); },
         [](QObject *o, const QString &v) { As<QAction>(o)->setToolTip(v); }},
        {"Caption", &KString, false, [](QObject *o) { return As<QMenu>(o) != nullptr; },
         [](QObject *o) { return As<QMenu>(o)->title(); },
         [](QObject *o, const QString &v) { As<QMenu>(o)->setTitle(v); }},
        {"Items", &KStrings, false, [](QObject *o) { return As<QComboBox>(o) != nullptr; },
         [](QObject *o) { return JoinItems(ItemTexts(As<QComboBox>(o))); },
         [](QObject *o, const QString &v) { SetItems(As<QComboBox>(o), SplitItems(v)); }},
        {"Items", &KStrings, false, [](QObject *o) { return As<QListWidget>(o) != nullptr; },
         [](QObject *o) { return JoinItems(ItemTexts(As<QListWidget>(o))); },
         [](QObject *o, const QString &v) { SetItems(As<QListWidget>(o), SplitItems(v)); }},
        {"Text", &KString, false, [](QObject *o) { return As<QComboBox>(o) && As<QComboBox>(o)->isEditable(); },
         [](QObject *o) { return As<QComboBox>(o)->currentText(); },
         [](QObject *o, const QString &v) { As<QComboBox>(o)->setEditText(v); }},
        {"Text", &KString, false, [](QObject *o) { return As<QLineEdit>(o) != nullptr; },
         [](QObject *o) { return As<QLineEdit>(o)->text(); },
         [](QObject *o, const QString &v) { As<QLineEdit>(o)->setText(v); }},
        {"TextHint", &KString, false, [](QObject *o) { return As<QLineEdit>(o) != nullptr; },
         [](QObject *o) { return As<QLineEdit>(o)->placeholderText(); },
         [](QObject *o, const QString &v) { As<QLineEdit>(o)->setPlaceholderText(v); }},
        {"Lines", &KStrings, false, [](QObject *o) { return As<QPlainTextEdit>(o) != nullptr; },
         [](QObject *o) { return As<QPlainTextEdit>(o)->toPlainText(); },
         [](QObject *o, const QString &v) { As<QPlainTextEdit>(o)->setPlainText(JoinItems(SplitItems(v))); }},
        {"Lines", &KStrings, false, [](QObject *o) { return As<QTextEdit>(o) != nullptr; },
         [](QObject *o) { return As<QTextEdit>(o)->toPlainText(); },
         [](QObject *o, const QString &v) { As<QTextEdit>(o)->setPlainText(JoinItems(SplitItems(v))); }},
        {"Hint", &KString, false, [](QObject *o) { return As<QSystemTrayIcon>(o) != nullptr; },
         [](QObject *o) { return As<QSystemTrayIcon>(o)->toolTip(); },
         [](QObject *o, const QString &v) { As<QSystemTrayIcon>(o)->setToolTip(v); }},
        {"Hint", &KString, false, [](QObject *o) { return As<QWidget>(o) != nullptr; },
         [](QObject *o) { return As<QWidget>(o)->toolTip(); },
         [](QObject *o, const QString &v) { As<QWidget>(o)->setToolTip(v); }},
        {"AccessibleName", &KString, false,
         [](QObject *o) { return As<QWidget>(o) && !As<QWidget>(o)->accessibleName().isEmpty(); },
         [](QObject *o) { return As<QWidget>(o)->accessibleName(); },
         [](QObject *o, const QString &v) { As<QWidget>(o)->setAccessibleName(v); }},
    };
    return rows;
}

const TRow *FindRow(QObject *o, QStringView name)
{
    // Has is evaluated against the object's current state. A widget whose accessible name is empty
    // therefore finds no AccessibleName row, and writing that name returns false.
    for (const TRow &row : Rows()) {
        if (name.compare(QLatin1StringView(row.Name), Qt::CaseInsensitive) == 0 && row.Has(o))
            return &row;
    }
    return nullptr;
}

// "Columns[12].Caption" -> 12; -1 for any other name.
int ColumnIndex(const QString &strProp)
{
    // "Columns[" ends in '[' while "].Caption" begins with ']', so the two cannot overlap and the
    // slice length below is never negative.
    static const QString prefix = QStringLiteral("Columns[");
    static const QString suffix = QStringLiteral("].Caption");
    if (!strProp.startsWith(prefix, Qt::CaseInsensitive) || !strProp.endsWith(suffix, Qt::CaseInsensitive))
        return -1;
    const QStringView digits = QStringView(strProp).sliced(prefix.size(),
                                                           strProp.size() - prefix.size() - suffix.size());
    bool ok = false;
    const int index = digits.toInt(&ok);
    // A sign is rejected explicitly, so "Columns[-1].Caption" and "Columns[+1].Caption" both give
    // -1, as does "Columns[].Caption", whose empty digits fail toInt.
    return ok && !digits.startsWith(u'+') && !digits.startsWith(u'-') ? index : -1;
}

} // namespace

QString LangClassName(const QObject *pObject)
{
    // For example, "velmaro::TfrmMain" gives "TfrmMain", and a class without a namespace keeps its
    // whole name.
    const QString name = QString::fromLatin1(pObject->metaObject()->className());
    const qsizetype colon = name.lastIndexOf(QLatin1StringView("::"));
    return colon >= 0 ? name.mid(colon + 2) : name;
}

QList<TLangProperty> ListLangProperties(QObject *pObject)
{
    QList<TLangProperty> props;
    if (!pObject)
        return props;
    for (const TRow &row : Rows()) {
        const QString name = QLatin1StringView(row.Name);
        // Only the first row accepted for each name is reported. "taken" is checked before Has, so
        // a row that rejected the object leaves its name open for a later alias row.
        const bool taken = std::any_of(props.begin(), props.end(),
                                       [&](const TLangProperty &p) { return p.Name == name; });
        if (!taken && row.Has(pObject))
            props.append({name, *row.Type, row.Get(pObject), row.Alias});
    }
    // Column captions are added as plain strings without the alias flag, one per model column. A
    // view without a model, or a model without columns, adds none.
    if (QAbstractItemModel *model = HeaderModel(pObject)) {
        for (int i = 0; i < model->columnCount(); ++i)
            props.append({QStringLiteral("Columns[%1].Caption").arg(i), KString,
                          model->headerData(i, Qt::Horizontal).toString()});
    }
    // Sorted by name, as the language files list them; columns in their numeric order.
    std::stable_sort(props.begin(), props.end(), [](const TLangProperty &a, const TLangProperty &b) {
        // Two column entries compare as equal, so stable_sort keeps their append order: Columns[2]
        // stays before Columns[10], which text order would reverse. Against all other names they
        // sort case-insensitively as text.
        const bool ca = a.Name.startsWith(QLatin1StringView("Columns["));
        const bool cb = b.Name.startsWith(QLatin1StringView("Columns["));
        if (ca && cb)
            return false;
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    return props;
}

bool WriteLangProperty(QObject *pObject, const QString &strProp, const QString &strValue)
{
    if (!pObject)
        return false;
    const int column = ColumnIndex(strProp);
    if (column >= 0) {
        // A QTreeWidget is written through its header item. Any other tree or table view goes
        // through setHeaderData, whose refusal is returned as false. An index past the last column
        // never adds a column.
        if (auto *tree = qobject_cast<QTreeWidget *>(pObject)) {
            if (column >= tree->columnCount())
                return false;
            tree->headerItem()->setText(column, strValue);
            return true;
        }
        QAbstractItemModel *model = HeaderModel(pObject);
        if (!model || column >= model->columnCount())
            return false;
        return model->setHeaderData(column, Qt::Horizontal, strValue);
    }
    const TRow *row = FindRow(pObject, strProp);
    if (!row)
        return false;
    // The setter's effect is not checked, so true only means that a matching row was found and its
    // setter ran.
    row->Set(pObject, strValue);
    return true;
}

} // namespace velmaro
