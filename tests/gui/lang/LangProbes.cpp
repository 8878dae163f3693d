/*
 * Builds the widgets the language tests translate: a dialog with a tab page holding one widget of
 * each kind, a frame inside it, and a button row, each child named with Named so keys such as
 * lblTitle.Caption can find it. The frame and the dialog each attach their own TCLMultiLang once
 * their children exist. kProbeEnglish and kProbeGerman hold language-file text with one section
 * per class name and keys by object name. In that text, <BR> separates lines or items: "First
 * line<BR><BR>Second line" matches lblInfo's "First line\n\nSecond line".
 */
#include "LangProbes.h"

#include "gui/lang/CLMultiLang.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace velmaro::test {

namespace {

// Sets the object name, which is the key prefix in language files, and returns the widget so
// creation, naming and assignment fit in one line.
template <class T> T *Named(T *w, const char *name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

TfrmProbeFrame::TfrmProbeFrame(TCLMultiLangData *pLang, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmProbeFrame"));
    auto *layout = new QVBoxLayout(this);
    lblFrame = Named(new QLabel(QStringLiteral("Frame label"), this), "lblFrame");
    layout->addWidget(lblFrame);
    // The frame's applier comes after lblFrame exists and is owned by the frame, so the frame's
    // texts come from its own [TfrmProbeFrame] section.
    new TCLMultiLang(this, pLang);
}

TfrmProbeDialog::TfrmProbeDialog(TCLMultiLangData *pLang, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmProbeDialog"));
    setWindowTitle(QStringLiteral("Probe"));
    auto *outer = new QVBoxLayout(this);
    pcPages = Named(new QTabWidget(this), "pcPages");
    outer->addWidget(pcPages);
    // Created without a parent; addTab reparents it into the tab widget. Its tab text is the
    // target of tsGeneral.Caption.
    tsGeneral = Named(new QWidget, "tsGeneral");
    pcPages->addTab(tsGeneral, QStringLiteral("General"));
    pcPages->addTab(Named(new QWidget, "tsMore"), QStringLiteral("More"));
    auto *grid = new QGridLayout(tsGeneral);

    lblTitle = Named(new QLabel(QStringLiteral("Title:"), tsGeneral), "lblTitle");
    edtArtist = Named(new QLineEdit(tsGeneral), "edtArtist");
    edtArtist->setText(QStringLiteral("typed by the user"));
    edtArtist->setPlaceholderText(QStringLiteral("Artist"));
    grid->addWidget(lblTitle, 0, 0);
    grid->addWidget(edtArtist, 0, 1);
    // Deliberately given no object name, so no language key can reach it.
    lblUnnamed = new QLabel(QStringLiteral("No name"), tsGeneral);
    grid->addWidget(lblUnnamed, 1, 0);
    cbbEdition = Named(new QComboBox(tsGeneral), "cbbEdition");
    cbbEdition->addItems({QStringLiteral("all editions"), QStringLiteral("live edition")});
    grid->addWidget(cbbEdition, 1, 1);
    cbAuto = Named(new QCheckBox(QStringLiteral("Automatically"), tsGeneral), "cbAuto");
    cbAuto->setChecked(true);
    grid->addWidget(cbAuto, 2, 0, 1, 2);
    // Blank middle line to match lblInfo.Lines in the language texts.
    lblInfo = Named(new QLabel(QStringLiteral("First line\n\nSecond line"), tsGeneral), "lblInfo");
    lblInfo->setWordWrap(true);
    grid->addWidget(lblInfo, 3, 0, 1, 2);
    lvTasks = Named(new QTreeWidget(tsGeneral), "lvTasks");
    lvTasks->setHeaderLabels({QStringLiteral("Title"), QStringLiteral("Time"), QStringLiteral("Status")});
    lvTasks->setRootIsDecorated(false);
    // Twelve rows, "Song 1" to "Song 12" with times "03:10" to "03:21", all at 42%; the second row
    // is made current.
    for (int i = 0; i < 12; ++i)
        lvTasks->addTopLevelItem(new QTreeWidgetItem(
            {QStringLiteral("Song %1").arg(i + 1), QStringLiteral("03:%1").arg(10 + i), QStringLiteral("42%")}));
    lvTasks->setCurrentItem(lvTasks->topLevelItem(1));
    grid->addWidget(lvTasks, 4, 0, 1, 2);
    pbProgress = Named(new QProgressBar(tsGeneral), "pbProgress");
    pbProgress->setValue(42);
    grid->addWidget(pbProgress, 5, 0, 1, 2);
    auto *row = new QHBoxLayout;
    // spnTasks, the radio buttons and cbOff are kept only as local pointers; the tests reach the
    // named members alone.
    auto *spnTasks = Named(new QSpinBox(tsGeneral), "spnTasks");
    spnTasks->setRange(1, 10);
    spnTasks->setValue(5);
    auto *rbOne = Named(new QRadioButton(QStringLiteral("One"), tsGeneral), "rbOne");
    auto *rbAll = Named(new QRadioButton(QStringLiteral("All"), tsGeneral), "rbAll");
    rbAll->setChecked(true);
    auto *cbOff = Named(new QCheckBox(QStringLiteral("Off"), tsGeneral), "cbOff");
    row->addWidget(spnTasks);
    row->addWidget(rbOne);
    row->addWidget(rbAll);
    row->addWidget(cbOff);
    row->addStretch(1);
    grid->addLayout(row, 6, 0, 1, 2);
    // The frame gets the same language data but its own applier (see its constructor).
    frmFrame = new TfrmProbeFrame(pLang, tsGeneral);
    grid->addWidget(frmFrame, 7, 0, 1, 2);

    auto *buttons = new QHBoxLayout;
    // The tool button shows the action, so the button's text follows the action's.
    actLinked = Named(new QAction(QStringLiteral("Linked"), this), "actLinked");
    btnLinked = Named(new QToolButton(this), "btnLinked");
    btnLinked->setDefaultAction(actLinked);
    // A name with a trailing number, for the tests that use the numbered button.
    btnExtra2 = Named(new QPushButton(QStringLiteral("Extra"), this), "btnExtra2");
    btnOk = Named(new QPushButton(QStringLiteral("&OK"), this), "btnOk");
    btnOk->setDefault(true);
    btnCancel = Named(new QPushButton(QStringLiteral("&Cancel"), this), "btnCancel");
    btnCancel->setToolTip(QStringLiteral("Close without saving"));
    buttons->addWidget(btnLinked);
    buttons->addWidget(btnExtra2);
    buttons->addStretch(1);
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    outer->addLayout(buttons);

    // Last, when every component exists.
    FMultiLang = new TCLMultiLang(this, pLang);
}

// English section matching the texts the constructors set, plus the frame's own section.
const char kProbeEnglish[] = R"LAN(
[TfrmProbeDialog]
frmProbeDialog.Caption=Probe
lblTitle.Caption=Title:
btnOk.Caption=&OK
btnCancel.Caption=&Cancel
btnCancel.Hint=Close without saving
cbAuto.Caption=Automatically
cbbEdition.Items=all editions<BR>live edition<BR>
lblInfo.Lines=First line<BR><BR>Second line
lvTasks.Columns[0].Caption=Title
lvTasks.Columns[1].Caption=Time
lvTasks.Columns[2].Caption=Status
tsGeneral.Caption=General
edtArtist.TextHint=Artist

[TfrmProbeFrame]
lblFrame.Caption=Frame label
)LAN";

// Beyond translations, this text has entries that match nothing in the dialog: btnOk.Name, a sixth
// column on a three-column list, and lblFrame under the dialog's section although that label
// belongs to the frame.
const char kProbeGerman[] = R"LAN(
[TfrmProbeDialog]
frmProbeDialog.Caption=Probe auf Deutsch
lblTitle.Caption=Titel:
btnOk.Caption=&OK
btnOk.Name=btnSomethingElse
btnCancel.Caption=&Abbrechen
btnCancel.Hint=Schließen, ohne zu speichern
cbAuto.Caption=Automatisch
cbbEdition.Items=alle Versionen<BR>Live-Version<BR>
lblInfo.Lines=Erste Zeile<BR><BR>Zweite Zeile
lvTasks.Columns[0].Caption=Titel
lvTasks.Columns[1].Caption=Dauer
lvTasks.Columns[2].Caption=Status
lvTasks.Columns[5].Caption=Gibt es nicht
tsGeneral.Caption=Allgemein
edtArtist.TextHint=Interpret
lblFrame.Caption=Gehört nicht hierher

[TfrmProbeFrame]
lblFrame.Caption=Rahmenbeschriftung
)LAN";

} // namespace velmaro::test
