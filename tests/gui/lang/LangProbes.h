#pragma once

#include <QDialog>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace velmaro {

class TCLMultiLang;
class TCLMultiLangData;

namespace test {

// A frame embedded in a window, with an applier of its own: its texts live in its own
// section, never in the window's.
class TfrmProbeFrame : public QWidget {
    Q_OBJECT
public:
    TfrmProbeFrame(TCLMultiLangData *pLang, QWidget *parent);
    QLabel *lblFrame = nullptr;
};

// A dialog with one of every widget kind the windows use, named the way the windows name
// theirs, plus an unnamed label and a numbered button.
class TfrmProbeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProbeDialog(TCLMultiLangData *pLang, QWidget *parent = nullptr);

    QLabel *lblTitle = nullptr;
    QLabel *lblUnnamed = nullptr;
    QLabel *lblInfo = nullptr; // a word-wrapped text block
    QCheckBox *cbAuto = nullptr;
    QComboBox *cbbEdition = nullptr;
    QLineEdit *edtArtist = nullptr;
    QTreeWidget *lvTasks = nullptr;
    QTabWidget *pcPages = nullptr;
    QWidget *tsGeneral = nullptr;
    QProgressBar *pbProgress = nullptr;
    QPushButton *btnOk = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnExtra2 = nullptr;
    QToolButton *btnLinked = nullptr;
    QAction *actLinked = nullptr;
    TfrmProbeFrame *frmFrame = nullptr;
    TCLMultiLang *FMultiLang = nullptr;
};

// English texts of the probe dialog's section in the form of a language file.
extern const char kProbeEnglish[];
// The same in German.
extern const char kProbeGerman[];

} // namespace test
} // namespace velmaro
