#include "gui/browse/SearchFrame.h"

#include "gui/frame/CLEngine.h"
#include "gui/lang/CLMultiLang.h"
#include "gui/lang/FormText.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QVBoxLayout>

namespace velmaro {

namespace {

const QString KHintKey = QStringLiteral("Text.BlankKeyWord");
const QString KClearKey = QStringLiteral("Text.ClearRecent");

} // namespace

void TKeywordCombo::showPopup()
{
    if (OnBeforePopup)
        OnBeforePopup();
    QComboBox::showPopup();
}

TfrmSearchFrame::TfrmSearchFrame(TCLEngine &engine, std::function<void(const QString &)> onSearch,
                                 QWidget *parent)
    : QWidget(parent), FEngine(engine), FHistory(engine.Settings()), FOnSearch(std::move(onSearch))
{
    setObjectName(QStringLiteral("frmSearchFrame"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    cbKeyword = new TKeywordCombo(this);
    cbKeyword->setObjectName(QStringLiteral("cbKeyword"));
    cbKeyword->setEditable(true);
    cbKeyword->setInsertPolicy(QComboBox::NoInsert);
    cbKeyword->setMaxVisibleItems(8);
    cbKeyword->setAccessibleName(FormText(engine, QStringLiteral("TfrmSearchFrame"),
                                          QStringLiteral("cbKeyword"), QStringLiteral("AccessibleName")));
    cbKeyword->setAccessibleDescription(AppText(engine, KHintKey));
    cbKeyword->lineEdit()->setAccessibleName(cbKeyword->accessibleName());
    cbKeyword->OnBeforePopup = [this] { AddClearEntry(); };
    // The box takes the focus and hands it to its editor directly: both are watched.
    cbKeyword->installEventFilter(this);
    cbKeyword->lineEdit()->installEventFilter(this);
    layout->addWidget(cbKeyword);
    setFocusProxy(cbKeyword);

    connect(cbKeyword->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (FOnSearch)
            FOnSearch(Keyword());
    });
    connect(cbKeyword, &QComboBox::activated, this, &TfrmSearchFrame::EntryChosen);
    // Typing over the hint (e.g. a pasted text while the box had no focus) is real text.
    connect(cbKeyword->lineEdit(), &QLineEdit::textEdited, this, [this] {
        if (FShowingHint) {
            FShowingHint = false;
            SetTextColour(false);
        }
    });

    // A new language brings its own hint (the old one must not pass for a keyword); a new
    // skin its own colours.
    connect(&engine, &TCLEngine::OnLanguageChanged, this, [this] {
        cbKeyword->setAccessibleDescription(AppText(FEngine, KHintKey));
        if (FShowingHint) {
            cbKeyword->setEditText(QString());
            ShowHint();
        }
    });
    connect(&engine, &TCLEngine::OnSkinChanged, this, [this] { SetTextColour(FShowingHint); });

    LoadKeywords();
    cbKeyword->setEditText(QString());
    ShowHint();
    // Last, when every control exists: the texts follow each language change.
    new TCLMultiLang(this, &engine.LangData());
}

QString TfrmSearchFrame::Keyword() const
{
    return cbKeyword->currentText();
}

void TfrmSearchFrame::SetKeyword(const QString &strKeyword)
{
    // The colour stays; a keyword set from a page is real text, not the hint.
    FShowingHint = false;
    cbKeyword->setEditText(strKeyword);
    SetTextColour(strKeyword == AppText(FEngine, KHintKey));
}

void TfrmSearchFrame::SaveKeyword(const QString &strKeyword)
{
    FHistory.SaveKeyword(strKeyword);
}

void TfrmSearchFrame::LoadKeywords()
{
    const QString text = cbKeyword->currentText();
    cbKeyword->clear();
    cbKeyword->addItems(FHistory.LoadKeywords());
    // Refilling the list selects its first entry; the box keeps what it showed.
    cbKeyword->setEditText(text);
}

void TfrmSearchFrame::ClearKeyword()
{
    FHistory.ClearKeyword();
}

void TfrmSearchFrame::AddClearEntry()
{
    const QString clear = AppText(FEngine, KClearKey);
    const int count = cbKeyword->count();
    if (count == 0 || cbKeyword->itemText(count - 1) != clear) {
        const QString text = cbKeyword->currentText();
        cbKeyword->addItem(clear);
        cbKeyword->setEditText(text);
    }
}

void TfrmSearchFrame::EntryChosen(int index)
{
    if (cbKeyword->itemText(index) != AppText(FEngine, KClearKey)) {
        FShowingHint = false;
        SetTextColour(false);
        return;
    }
    ClearKeyword();
    LoadKeywords();
    cbKeyword->setEditText(QString());
    if (!cbKeyword->lineEdit()->hasFocus())
        ShowHint();
}

void TfrmSearchFrame::SetTextColour(bool bHint)
{
    QLineEdit *edit = cbKeyword->lineEdit();
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, bHint ? QColor(128, 128, 128) : QColor(0, 0, 0));
    edit->setPalette(palette);
    // A skin's style sheet sets its own colours over the palette; it names the hint as
    // QComboBox[hint="true"].
    for (QWidget *w : {static_cast<QWidget *>(cbKeyword), static_cast<QWidget *>(edit)}) {
        w->setProperty("hint", bHint);
        w->style()->unpolish(w);
        w->style()->polish(w);
    }
}

void TfrmSearchFrame::ShowHint()
{
    if (!cbKeyword->currentText().isEmpty())
        return;
    FShowingHint = true;
    cbKeyword->setEditText(AppText(FEngine, KHintKey));
    SetTextColour(true);
}

void TfrmSearchFrame::HideHint()
{
    if (cbKeyword->currentText() == AppText(FEngine, KHintKey)) {
        FShowingHint = false;
        cbKeyword->setEditText(QString());
        SetTextColour(false);
    }
}

bool TfrmSearchFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cbKeyword || watched == cbKeyword->lineEdit()) {
        if (event->type() == QEvent::FocusIn)
            HideHint();
        else if (event->type() == QEvent::FocusOut)
            ShowHint();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmaro
