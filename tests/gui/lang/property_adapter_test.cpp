// The one table that maps the language files' property names onto Qt's widgets: per widget
// kind, a write by name lands in the right Qt property and reads back the same; names a kind
// does not have, and the component name, are never written.
#include "gui/lang/CLPropertyAdapter.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QToolBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace velmaro {
namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

// Builds the object under test inside a parent that keeps it (and that a case can look at).
struct TAdapterCase {
    // Name doubles as the gtest case suffix, through both PrintTo and the name generator below, so
    // it may hold only letters, digits and underscores.
    const char *Name;
    // Make receives the test's stack parent and returns the object the write goes to; for the tab
    // and tool box cases that is the page, not the container.
    std::function<QObject *(QWidget *parent)> Make;
    // Prop is the property name exactly as a language file spells it, including index syntax such
    // as Columns[0].Caption and any letter case.
    const char *Prop;
    const char *Value;                                  // as the language data hands it over
    std::function<QString(QObject *)> Read;             // the Qt side after the write
    const char *Expected;                               // nullptr: the write must be refused
};

// gtest prints a parameter in failure messages and test listings; this overload shows the case
// name instead of a raw byte dump of the struct with its std::function members.
void PrintTo(const TAdapterCase &c, std::ostream *os) { *os << c.Name; }

// qobject_cast yields nullptr for the wrong class; the readers dereference it directly, so each
// Read must expect the type its Make builds.
template <class T> T *As(QObject *o) { return qobject_cast<T *>(o); }

// The header labels sit at indexes 0 to 2, so index 0 is a real column and index 5 lies beyond the
// last; the listing test expects exactly these three texts.
QTreeWidget *ThreeColumnTree(QWidget *parent)
{
    auto *tree = new QTreeWidget(parent);
    tree->setHeaderLabels({S("Title"), S("Time"), S("Status")});
    return tree;
}

// The second page is returned, so a Caption write must reach tab index 1 and leave "First" at
// index 0 untouched.
QWidget *TabPage(QWidget *parent)
{
    auto *tabs = new QTabWidget(parent);
    tabs->addTab(new QWidget, S("First"));
    auto *page = new QWidget;
    tabs->addTab(page, S("Second"));
    return page;
}

// A single page at item index 0; the reader finds the box by walking up, since QToolBox puts its
// pages inside widgets of its own.
QWidget *ToolBoxPage(QWidget *parent)
{
    auto *box = new QToolBox(parent);
    auto *page = new QWidget;
    box->addItem(page, S("Page"));
    return page;
}

// Three items with a chosen current index, so the Items cases can check what becomes of the
// selection when the list is replaced.
QComboBox *Combo(QWidget *parent, int iCurrent)
{
    auto *box = new QComboBox(parent);
    box->addItems({S("one"), S("two"), S("three")});
    box->setCurrentIndex(iCurrent);
    return box;
}

// Folds the items and the current index into one string such as "a|b @1", so a single comparison
// checks both.
QString ComboItems(QObject *o)
{
    auto *box = As<QComboBox>(o);
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items.join(u'|') + S(" @") + QString::number(box->currentIndex());
}

class PropertyAdapter : public ::testing::TestWithParam<TAdapterCase> {};

TEST_P(PropertyAdapter, WritesByLanguageName)
{
    // Runs once per case of the table below; the case arrives by reference from gtest.
    const TAdapterCase &c = GetParam();
    QWidget parent;
    // Objects made with the parent end their life with this stack widget at the end of the test.
    QObject *object = c.Make(&parent);
    // The name is set before the write, so the last check can show that no write renames it, the
    // "Name" case included.
    object->setObjectName(S("comp1"));
    const bool written = WriteLangProperty(object, S(c.Prop), S(c.Value));
    // A null Expected marks a refused write; Read is then not called, which is why those cases
    // leave it null.
    if (!c.Expected) {
        EXPECT_FALSE(written);
    } else {
        ASSERT_TRUE(written);
        EXPECT_EQ(c.Read(object), S(c.Expected));
        // The property is listed (so appliers look it up and exports write it) with that text.
        bool listed = false;
        // Names are compared without case because a case may write "caption" while the listing
        // spells the name its own way.
        for (const TLangProperty &p : ListLangProperties(object))
            listed = listed || p.Name.compare(S(c.Prop), Qt::CaseInsensitive) == 0;
        EXPECT_TRUE(listed);
    }
    EXPECT_EQ(object->objectName(), S("comp1"));
}

// The last argument turns each case's Name into the test name, e.g.
// Kinds/PropertyAdapter.WritesByLanguageName/label.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PropertyAdapter,
    ::testing::Values(
        TAdapterCase{"window_caption", [](QWidget *) -> QObject * { return new QDialog; }, "Caption",
                     "Optionen", [](QObject *o) { return As<QWidget>(o)->windowTitle(); }, "Optionen"},
        TAdapterCase{"push_button", [](QWidget *p) -> QObject * { return new QPushButton(p); },
                     "Caption", "&Suchen", [](QObject *o) { return As<QPushButton>(o)->text(); }, "&Suchen"},
        TAdapterCase{"check_box_case_of_name_ignored",
                     [](QWidget *p) -> QObject * { return new QCheckBox(p); }, "caption", "Erweitert",
                     [](QObject *o) { return As<QCheckBox>(o)->text(); }, "Erweitert"},
        TAdapterCase{"radio_button", [](QWidget *p) -> QObject * { return new QRadioButton(p); },
                     "Caption", "Aus", [](QObject *o) { return As<QRadioButton>(o)->text(); }, "Aus"},
        TAdapterCase{"label", [](QWidget *p) -> QObject * { return new QLabel(p); }, "Caption", "Titel:",
                     [](QObject *o) { return As<QLabel>(o)->text(); }, "Titel:"},
        TAdapterCase{"word_wrapped_label_lines",
                     [](QWidget *p) -> QObject * {
                         // Writing "a\r\n\r\nb\r\n" as Lines must read back as "a\n\nb": CRLF
                         // becomes LF, the blank line stays and the trailing break is dropped.
                         auto *l = new QLabel(p);
                         l->setWordWrap(true);
                         return l;
                     },
                     "Lines", "a\r\n\r\nb\r\n", [](QObject *o) { return As<QLabel>(o)->text(); }, "a\n\nb"},
        TAdapterCase{"plain_label_takes_lines_too", [](QWidget *p) -> QObject * { return new QLabel(p); },
                     "Lines", "a\r\nb", [](QObject *o) { return As<QLabel>(o)->text(); }, "a\nb"},
        TAdapterCase{"link_label_keeps_its_link",
                     [](QWidget *p) -> QObject * {
                         // A rich-text label: the write must replace only the link text and keep
                         // the anchor, with & escaped to &amp; so it is not taken as markup.
                         return new QLabel(S("<a href=\"#list\">Download List</a>"), p);
                     },
                     "Caption", "Downloads & Liste", [](QObject *o) { return As<QLabel>(o)->text(); },
                     "<a href=\"#list\">Downloads &amp; Liste</a>"},
        TAdapterCase{"group_box", [](QWidget *p) -> QObject * { return new QGroupBox(p); }, "Caption",
                     "Allgemein", [](QObject *o) { return As<QGroupBox>(o)->title(); }, "Allgemein"},
        TAdapterCase{"tab_page", [](QWidget *p) -> QObject * { return TabPage(p); }, "Caption", "Zweite",
                     [](QObject *o) {
                         // A tab page's parent is the tab widget's internal stack, so two steps up
                         // reach the QTabWidget.
                         auto *tabs = As<QTabWidget>(As<QWidget>(o)->parentWidget()->parentWidget());
                         return tabs->tabText(1);
                     },
                     "Zweite"},
        TAdapterCase{"tool_box_page", [](QWidget *p) -> QObject * { return ToolBoxPage(p); }, "Caption",
                     "Seite",
                     [](QObject *o) {
                         // Walks up until a QToolBox is found, without relying on a fixed nesting
                         // depth.
                         QWidget *w = As<QWidget>(o);
                         while (!As<QToolBox>(w))
                             w = w->parentWidget();
                         return As<QToolBox>(w)->itemText(0);
                     },
                     "Seite"},
        TAdapterCase{"action_caption", [](QWidget *p) -> QObject * { return new QAction(p); }, "Caption",
                     "&Beenden", [](QObject *o) { return As<QAction>(o)->text(); }, "&Beenden"},
        TAdapterCase{"action_hint", [](QWidget *p) -> QObject * { return new QAction(p); }, "Hint",
                     "Programm beenden", [](QObject *o) { return As<QAction>(o)->toolTip(); },
                     "Programm beenden"},
        TAdapterCase{"menu", [](QWidget *p) -> QObject * { return new QMenu(p); }, "Caption", "&Datei",
                     [](QObject *o) { return As<QMenu>(o)->title(); }, "&Datei"},
        TAdapterCase{"menu_is_no_window_caption", [](QWidget *p) -> QObject * { return new QMenu(p); },
                     "Caption", "&Datei", [](QObject *o) { return As<QMenu>(o)->windowTitle(); }, ""},
        TAdapterCase{"combo_items_trailing_break_adds_none",
                     [](QWidget *p) -> QObject * { return Combo(p, 1); }, "Items", "a\r\nb\r\n",
                     ComboItems, "a|b @1"},
        TAdapterCase{"combo_items_same_count_keep_selection",
                     [](QWidget *p) -> QObject * { return Combo(p, 2); }, "Items", "eins\r\nzwei\r\ndrei",
                     ComboItems, "eins|zwei|drei @2"},
        TAdapterCase{"combo_items_fewer_than_selection",
                     [](QWidget *p) -> QObject * { return Combo(p, 2); }, "Items", "x", ComboItems, "x @0"},
        TAdapterCase{"fixed_combo_has_no_text", [](QWidget *p) -> QObject * { return Combo(p, 0); },
                     "Text", "x", nullptr, nullptr},
        TAdapterCase{"editable_combo_text",
                     [](QWidget *p) -> QObject * {
                         // Only an editable combo accepts Text; the fixed combo case above expects
                         // the same write to be refused.
                         QComboBox *box = Combo(p, 0);
                         box->setEditable(true);
                         return box;
                     },
                     "Text", "frei", [](QObject *o) { return As<QComboBox>(o)->currentText(); }, "frei"},
        TAdapterCase{"list_items",
                     [](QWidget *p) -> QObject * {
                         // The list starts with two items; three lines must replace them, not
                         // append, giving count 3 with "z" at index 2.
                         auto *list = new QListWidget(p);
                         list->addItems({S("a"), S("b")});
                         return list;
                     },
                     "Items", "x\r\ny\r\nz",
                     [](QObject *o) {
                         auto *l = As<QListWidget>(o);
                         // Count and third item in one string: "3z" holds only if exactly three
                         // items exist and the last is "z".
                         return QString::number(l->count()) + l->item(2)->text();
                     },
                     "3z"},
        TAdapterCase{"line_edit_text", [](QWidget *p) -> QObject * { return new QLineEdit(p); }, "Text",
                     "abc", [](QObject *o) { return As<QLineEdit>(o)->text(); }, "abc"},
        TAdapterCase{"line_edit_text_hint", [](QWidget *p) -> QObject * { return new QLineEdit(p); },
                     "TextHint", "Titel/Interpret/Album",
                     [](QObject *o) { return As<QLineEdit>(o)->placeholderText(); }, "Titel/Interpret/Album"},
        TAdapterCase{"plain_text_lines", [](QWidget *p) -> QObject * { return new QPlainTextEdit(p); },
                     "Lines", "eins\r\nzwei\r\n", [](QObject *o) { return As<QPlainTextEdit>(o)->toPlainText(); },
                     "eins\nzwei"},
        TAdapterCase{"tree_first_column", [](QWidget *p) -> QObject * { return ThreeColumnTree(p); },
                     "Columns[0].Caption", "Titel",
                     [](QObject *o) { return As<QTreeWidget>(o)->headerItem()->text(0); }, "Titel"},
        TAdapterCase{"tree_column_beyond_the_last", [](QWidget *p) -> QObject * { return ThreeColumnTree(p); },
                     "Columns[5].Caption", "x", nullptr, nullptr},
        TAdapterCase{"tree_column_not_a_number", [](QWidget *p) -> QObject * { return ThreeColumnTree(p); },
                     "Columns[-1].Caption", "x", nullptr, nullptr},
        TAdapterCase{"table_view_model_header",
                     [](QWidget *p) -> QObject * {
                         // The model has no rows and two columns, so header section 1 exists; the
                         // caption must reach the model's header data, not a widget item.
                         auto *view = new QTableView(p);
                         auto *model = new QStandardItemModel(0, 2, view);
                         view->setModel(model);
                         return view;
                     },
                     "Columns[1].Caption", "Dauer",
                     [](QObject *o) {
                         // Reads the horizontal header of section 1 with the default display role.
                         return As<QTableView>(o)->model()->headerData(1, Qt::Horizontal).toString();
                     },
                     "Dauer"},
        TAdapterCase{"widget_hint", [](QWidget *p) -> QObject * { return new QPushButton(p); }, "Hint",
                     "Sucht", [](QObject *o) { return As<QWidget>(o)->toolTip(); }, "Sucht"},
        TAdapterCase{"tray_icon_hint", [](QWidget *p) -> QObject * { return new QSystemTrayIcon(p); },
                     "Hint", "Velmaro", [](QObject *o) { return As<QSystemTrayIcon>(o)->toolTip(); },
                     "Velmaro"},
        TAdapterCase{"name_is_never_written", [](QWidget *p) -> QObject * { return new QPushButton(p); },
                     "Name", "btnOther", nullptr, nullptr},
        TAdapterCase{"unknown_property", [](QWidget *p) -> QObject * { return new QPushButton(p); },
                     "HelpKeyword", "x", nullptr, nullptr},
        TAdapterCase{"panel_has_no_caption", [](QWidget *p) -> QObject * { return new QWidget(p); },
                     "Caption", "x", nullptr, nullptr}),
    [](const ::testing::TestParamInfo<TAdapterCase> &info) { return std::string(info.param.Name); });

// Checks the listing order and contents for one tree: the indexed column entries come in index
// order, then Hint.
TEST(PropertyAdapterList, SortedByNameWithColumnsInOrder)
{
    QWidget parent;
    QTreeWidget *tree = ThreeColumnTree(&parent);
    // An empty tooltip would still be listed; a set value shows that Hint carries the widget's
    // current tooltip as its value.
    tree->setToolTip(S("tip"));
    QStringList names;
    for (const TLangProperty &p : ListLangProperties(tree))
        names.append(p.Name + u'=' + p.Value);
    // Exactly four entries: the listing holds no Name and no other property of the tree.
    EXPECT_EQ(names, (QStringList{S("Columns[0].Caption=Title"), S("Columns[1].Caption=Time"),
                                  S("Columns[2].Caption=Status"), S("Hint=tip")}));
    // The class name comes out as Qt's own, "QTreeWidget".
    EXPECT_EQ(LangClassName(tree), S("QTreeWidget"));
}

} // namespace
} // namespace velmaro
