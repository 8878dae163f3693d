/*
 * The dialog in which the user confirms a song download: file name, save folder, bitrate and, when
 * shown, the tag fields (title, artist, album, cover, loudness). The constructor lays the widgets
 * out at fixed positions, lets TCLMultiLang put the language texts in, then Load() fills them from
 * the saved download choices; SetInfo() then proposes the file name and tags from the song.
 * Editing the title or artist rewrites the file name until the user types the name themselves.
 * done() saves the choices on every close, and Accept() checks the name and folder first.
 * TRecentComboBox is an editable history box whose last entry can clear the history.
 */
#include "gui/download/PrepareDownloadDialog.h"

#include "core/media/CoverImage.h"
#include "core/download/DownloadChoices.h"
#include "core/media/LoudnessSetting.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "gui/lang/CLMultiLang.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QToolTip>

namespace velmaro {

namespace {

constexpr int KLabelLeft = 12;
constexpr int KBoxLeft = 110;
constexpr int KBoxWidth = 290;
constexpr int KRowHeight = 30;
constexpr int KWidth = 412;
// Height with the tag fields hidden; they add KTagEditHeight.
constexpr int KBaseHeight = 150;
constexpr int KTagTop = 108;
constexpr int KDirNotExistsId = 19;

} // namespace

// NoInsert keeps typed text out of the history; only choosing the clear entry, whose text equals
// FClearText, empties the box.
TRecentComboBox::TRecentComboBox(const QString &strClearText, bool bOfferClear, QWidget *parent)
    : QComboBox(parent), FClearText(strClearText), FOfferClear(bOfferClear)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (itemText(index) != FClearText)
            return;
        // Deferred: the box sets the chosen text after this signal.
        QTimer::singleShot(0, this, [this] {
            // clear() drops every history item, the clear entry included, so the box starts empty
            // until showPopup adds that entry again.
            clear();
            setEditText(QString());
        });
    });
}

// An appended clear entry is renamed in place, so that after a language change showPopup still
// finds it as the last item and does not add a second one.
void TRecentComboBox::SetClearText(const QString &strClearText)
{
    if (count() > 0 && itemText(count() - 1) == FClearText)
        setItemText(count() - 1, strClearText);
    FClearText = strClearText;
}

void TRecentComboBox::showPopup()
{
    // On an editable box, adding the first item selects it and replaces the edit text, so the
    // typed text is saved and put back.
    if (FOfferClear && (count() == 0 || itemText(count() - 1) != FClearText)) {
        const QString text = currentText();
        addItem(FClearText);
        setEditText(text);
    }
    QComboBox::showPopup();
}

TfrmPrepareDownload::TfrmPrepareDownload(TCLEngine &engine, QWidget *parent)
    : QDialog(parent), FEngine(engine)
{
    setObjectName(QStringLiteral("frmPrepareDownload"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setModal(true);
    const QString clearText = Text(QStringLiteral("Text.ClearRecent"));

    edtFileName = new QLineEdit(this);
    edtFileName->setObjectName(QStringLiteral("edtFileName"));
    edtFileName->setGeometry(KBoxLeft, 12, KBoxWidth, 24);
    MakeLabel("lblFileName", edtFileName, 12);

    cbSaveto = new TRecentComboBox(clearText, false, this);
    cbSaveto->setObjectName(QStringLiteral("cbSaveto"));
    // The box is 36 px narrower than the others: 30 px for the browse button and a 6 px gap (the
    // box ends at 364 and the button starts at 370).
    cbSaveto->setGeometry(KBoxLeft, 12 + KRowHeight, KBoxWidth - 36, 24);
    MakeLabel("lblSaveto", cbSaveto, 12 + KRowHeight);
    btnBrowse = new QPushButton(this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    btnBrowse->setGeometry(KBoxLeft + KBoxWidth - 30, 12 + KRowHeight, 30, 24);

    cbbRate = new QComboBox(this);
    cbbRate->setObjectName(QStringLiteral("cbbRate"));
    cbbRate->setGeometry(KBoxLeft, 12 + 2 * KRowHeight, 100, 24);
    MakeLabel("lblRate", cbbRate, 12 + 2 * KRowHeight);

    btnShowTagEdit = new QLabel(this);
    btnShowTagEdit->setObjectName(QStringLiteral("btnShowTagEdit"));
    btnHideTagEdit = new QLabel(this);
    btnHideTagEdit->setObjectName(QStringLiteral("btnHideTagEdit"));
    for (QLabel *link : {btnShowTagEdit, btnHideTagEdit}) {
        // Both links share one place; SetTagEditVisible shows only one of them at a time.
        link->setGeometry(KBoxLeft + 120, 14 + 2 * KRowHeight, 170, 20);
        link->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        link->setFocusPolicy(Qt::TabFocus);
        // A link whose caption the language gives.
        link->setText(QStringLiteral("<a href=\"toggle\"></a>"));
    }
    connect(btnShowTagEdit, &QLabel::linkActivated, this, [this] { SetTagEditVisible(true); });
    connect(btnHideTagEdit, &QLabel::linkActivated, this, [this] { SetTagEditVisible(false); });

    edtTitle = new QLineEdit(this);
    edtTitle->setObjectName(QStringLiteral("edtTitle"));
    edtTitle->setMaxLength(KTitleMaxLength);
    edtTitle->setGeometry(KBoxLeft, KTagTop, KBoxWidth, 24);
    cbArtist = new TRecentComboBox(clearText, true, this);
    cbArtist->setObjectName(QStringLiteral("cbArtist"));
    cbArtist->setGeometry(KBoxLeft, KTagTop + KRowHeight, KBoxWidth, 24);
    cbAlbum = new TRecentComboBox(clearText, true, this);
    cbAlbum->setObjectName(QStringLiteral("cbAlbum"));
    cbAlbum->setGeometry(KBoxLeft, KTagTop + 2 * KRowHeight, KBoxWidth, 24);
    // FTagWidgets are the widgets that SetTagEditVisible shows and hides together.
    FTagWidgets = {edtTitle, MakeLabel("lblTitle", edtTitle, KTagTop),
                   cbArtist, MakeLabel("lblArtist", cbArtist, KTagTop + KRowHeight),
                   cbAlbum, MakeLabel("lblAlbum", cbAlbum, KTagTop + 2 * KRowHeight)};
    // What the song gets beyond its texts: its cover and its loudness (settings shared with
    // the options dialog, so a choice here holds for the songs that follow).
    cbbCover = new QComboBox(this);
    cbbCover->setObjectName(QStringLiteral("cbbCover"));
    cbbCover->setGeometry(KBoxLeft, KTagTop + 3 * KRowHeight, 160, 24);
    cbNormalise = new QCheckBox(this);
    cbNormalise->setObjectName(QStringLiteral("cbNormalise"));
    cbNormalise->setGeometry(KBoxLeft, KTagTop + 4 * KRowHeight, KBoxWidth, 24);
    FTagWidgets << cbbCover << MakeLabel("lblCover", cbbCover, KTagTop + 3 * KRowHeight) << cbNormalise;

    cbAutoRename = new QCheckBox(this);
    cbAutoRename->setObjectName(QStringLiteral("cbAutoRename"));
    // The box is never shown, but its state is still loaded and saved with the choices.
    cbAutoRename->hide();

    btnDownload = new QPushButton(this);
    btnDownload->setObjectName(QStringLiteral("btnDownload"));
    btnDownload->setDefault(true);
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnDownload, &QPushButton::clicked, this, &TfrmPrepareDownload::Accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmPrepareDownload::Browse);
    // textEdited fires only on the user's typing, not on setText, so names proposed by the code
    // leave the flag clear.
    connect(edtFileName, &QLineEdit::textEdited, this, [this] { FFileNameModified = true; });
    connect(edtTitle, &QLineEdit::textChanged, this, &TfrmPrepareDownload::NameFromTags);
    connect(cbArtist, &QComboBox::editTextChanged, this, &TfrmPrepareDownload::NameFromTags);

    setTabOrder(edtFileName, cbSaveto);
    setTabOrder(cbSaveto, btnBrowse);
    setTabOrder(btnBrowse, cbbRate);
    setTabOrder(cbbRate, btnShowTagEdit);
    setTabOrder(btnShowTagEdit, btnHideTagEdit);
    setTabOrder(btnHideTagEdit, edtTitle);
    setTabOrder(edtTitle, cbArtist);
    setTabOrder(cbArtist, cbAlbum);
    setTabOrder(cbAlbum, cbbCover);
    setTabOrder(cbbCover, cbNormalise);
    setTabOrder(cbNormalise, btnDownload);
    setTabOrder(btnDownload, btnCancel);

    // Replaceable, so that the folder prompt can be answered without a real file dialog.
    BrowseForFolder = [this](const QString &strStart) {
        return QFileDialog::getExistingDirectory(this, btnBrowse->toolTip(), strStart);
    };

    tmHint = new QTimer(this);
    tmHint->setObjectName(QStringLiteral("tmHint"));
    // HintTimer stops the timer itself, so each start gives one check 500 ms later.
    tmHint->setInterval(500);
    connect(tmHint, &QTimer::timeout, this, &TfrmPrepareDownload::HintTimer);

    // The one applier puts the texts of [TfrmPrepareDownload] in, now and at every language
    // load; the rate box's items keep the chosen index.
    auto *applier = new TCLMultiLang(this, &engine.LangData());
    connect(applier, &TCLMultiLang::OnChangeLanguage, this, &TfrmPrepareDownload::LanguageApplied);
    LanguageApplied();

    // The base size is set first; Load() then calls SetTagEditVisible, which grows the dialog when
    // the tag fields are shown.
    setFixedSize(KWidth, KBaseHeight);
    Load();
    // Cleared after Load(), so that edits to the title and artist go on proposing the file name.
    FFileNameModified = false;
    tmHint->start();
}

TfrmPrepareDownload::~TfrmPrepareDownload() = default;

// A key with no text in the language data is shown as the key itself.
QString TfrmPrepareDownload::Text(const QString &strKey) const
{
    const QString text = FEngine.GetAppString(strKey);
    return text.isEmpty() ? strKey : text;
}

// The label sits left of its box, 92 px wide (110 - 12 - 6), and is kept in FLabels so its caption
// can become the box's accessible name.
QLabel *TfrmPrepareDownload::MakeLabel(const char *name, QWidget *buddy, int iTop)
{
    auto *label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(name));
    label->setBuddy(buddy);
    label->setGeometry(KLabelLeft, iTop, KBoxLeft - KLabelLeft - 6, 24);
    FLabels << label;
    return label;
}

void TfrmPrepareDownload::LanguageApplied()
{
    // The applier has put the captions in; the names for screen readers follow them.
    for (QLabel *label : std::as_const(FLabels))
        label->buddy()->setAccessibleName(label->text());
    btnBrowse->setAccessibleName(btnBrowse->toolTip());
    for (QLabel *link : {btnShowTagEdit, btnHideTagEdit})
        link->setAccessibleName(QTextDocumentFragment::fromHtml(link->text()).toPlainText());
    const QString clearText = Text(QStringLiteral("Text.ClearRecent"));
    for (TRecentComboBox *box : {cbSaveto, cbArtist, cbAlbum})
        box->SetClearText(clearText);
}

void TfrmPrepareDownload::Load()
{
    const TDownloadChoices choices = LoadDownloadChoices(FEngine.Settings());
    cbSaveto->setEditText(choices.SaveTo);
    cbAutoRename->setChecked(choices.AutoRename);
    // An index outside the box's items falls back to 0; a stored 7 with five items selects item 0.
    cbbRate->setCurrentIndex(choices.Bitrate >= 0 && choices.Bitrate < cbbRate->count() ? choices.Bitrate : 0);
    const QString folder = choices.SaveTo;
    // addItems on an empty editable box selects the first item and changes the edit text, so the
    // saved folder is set again below, and artist and album are cleared the same way.
    cbSaveto->addItems(choices.Folders);
    cbSaveto->setEditText(folder);
    cbArtist->addItems(choices.Artists);
    cbArtist->setEditText(QString());
    cbAlbum->addItems(choices.Albums);
    cbAlbum->setEditText(QString());
    FArtistFromTitle = choices.ArtistFromTitle;
    TCLSettings &settings = FEngine.Settings();
    const TSettingLookup lookup = [&settings](const QString &strName) { return settings.GetSettingString(strName); };
    // The loaded values are kept so that Save() can tell whether the user changed them.
    FLoadedCover = int(CoverShapeFrom(lookup));
    FLoadedNormalise = LoudnessFrom(lookup) == ELoudness::KNormalise;
    cbbCover->setCurrentIndex(FLoadedCover);
    cbNormalise->setChecked(FLoadedNormalise);
    // Applied whatever the current state, so that the size and the links match it.
    FTagEditVisible = !choices.ShowTagEdit;
    SetTagEditVisible(choices.ShowTagEdit);
}

// The histories are stored in the boxes' order, so the most recent folder from Browse() stays
// first.
void TfrmPrepareDownload::Save()
{
    TDownloadChoices choices;
    choices.SaveTo = cbSaveto->currentText();
    for (int i = 0; i < cbSaveto->count(); ++i)
        choices.Folders << cbSaveto->itemText(i);
    choices.AutoRename = cbAutoRename->isChecked();
    choices.Bitrate = cbbRate->currentIndex();
    for (int i = 0; i < cbArtist->count(); ++i)
        choices.Artists << cbArtist->itemText(i);
    for (int i = 0; i < cbAlbum->count(); ++i)
        choices.Albums << cbAlbum->itemText(i);
    choices.ArtistText = cbArtist->currentText();
    choices.AlbumText = cbAlbum->currentText();
    SaveDownloadChoices(FEngine.Settings(), choices);
    // Written only when changed: a user who never touches them keeps the program's defaults.
    if (cbbCover->currentIndex() != FLoadedCover && cbbCover->currentIndex() >= 0)
        FEngine.Settings().SetSettingInteger(KCoverSetting, cbbCover->currentIndex());
    if (cbNormalise->isChecked() != FLoadedNormalise)
        FEngine.Settings().SetSettingBool(KNormaliseSetting, cbNormalise->isChecked());
}

// Every close, Cancel included, saves the dialog's choices.
void TfrmPrepareDownload::done(int iResult)
{
    Save();
    QDialog::done(iResult);
}

// The name is written before the length check so that HintTimer measures this song's file name.
void TfrmPrepareDownload::SetInfo(const TUrlInfo &info)
{
    FInfo = info;
    const QString name = DecodeSongTitle(info.Title);
    edtFileName->setText(name + QStringLiteral(".mp3"));
    // A title too long for the tag restarts the hint and opens the tag fields so the cut title is
    // seen.
    if (name.size() > KTitleMaxLength) {
        tmHint->start();
        SetTagEditVisible(true);
    }
    // Without a split, the whole name is proposed as the title.
    QString artist, title = name;
    // "Artist - Title" with no artist chosen yet: both are proposed separately.
    if (FArtistFromTitle && cbArtist->currentText().isEmpty() && SplitArtistTitle(name, artist, title))
        cbArtist->setEditText(artist);
    // Cut to the same limit that setMaxLength puts on the box.
    edtTitle->setText(title.left(KTitleMaxLength));
    // The file name carries the whole title whatever the tag boxes say.
    edtFileName->setText(name + QStringLiteral(".mp3"));
}

// Once the user has typed a file name, tag edits no longer change it.
void TfrmPrepareDownload::NameFromTags()
{
    if (FFileNameModified)
        return;
    edtFileName->setText(ProposedFileName(cbArtist->currentText(), edtTitle->text()));
}

void TfrmPrepareDownload::HintTimer()
{
    tmHint->stop();
    // The 4 allows for ".mp3": with a limit of 30, the hint shows only for names of 35 characters
    // or more.
    if (edtFileName->text().size() <= KTitleMaxLength + 4)
        return;
    // Places the tip just below the title box, which is 24 px high, and keeps it for 5 seconds.
    const QPoint at = mapToGlobal(QPoint(edtTitle->x() + 20, edtTitle->y() + 33));
    QToolTip::showText(at, Text(QStringLiteral("Text.TitleMaxLength")), this, {}, 5000);
    FHintShown = true;
}

// The choice is saved on every call, the dialog is resized only when visibility changes, and the
// buttons are always placed again from the new height.
void TfrmPrepareDownload::SetTagEditVisible(bool bShow)
{
    SaveShowTagEdit(FEngine.Settings(), bShow);
    btnShowTagEdit->setVisible(!bShow);
    btnHideTagEdit->setVisible(bShow);
    const bool changed = FTagEditVisible != bShow;
    FTagEditVisible = bShow;
    for (QWidget *w : std::as_const(FTagWidgets))
        w->setVisible(bShow);
    if (changed)
        setFixedSize(KWidth, KBaseHeight + (bShow ? KTagEditHeight : 0));
    // With the tags hidden, the buttons sit at 114 (150 - 36).
    const int buttonsTop = height() - 36;
    // The buttons are right-aligned, 84 px wide with 8 px gaps: Download at 228, Cancel at 320.
    btnDownload->setGeometry(KWidth - 2 * 92, buttonsTop, 84, 26);
    btnCancel->setGeometry(KWidth - 92, buttonsTop, 84, 26);
}

void TfrmPrepareDownload::Browse()
{
    const QString chosen = BrowseForFolder ? BrowseForFolder(cbSaveto->currentText()) : QString();
    // A cancelled prompt (empty) or the folder already shown leaves the box as it is.
    if (chosen.isEmpty() || chosen == cbSaveto->currentText())
        return;
    cbSaveto->insertItem(0, chosen);
    // The newest folder goes first, and the items past KRecentFolderCount are dropped from the
    // end.
    while (cbSaveto->count() > KRecentFolderCount)
        cbSaveto->removeItem(KRecentFolderCount);
    cbSaveto->setCurrentIndex(0);
    cbSaveto->setEditText(chosen);
}

// An empty file name or folder keeps the dialog open with focus on the field; only a folder that
// PrepareSaveFolder accepts closes it.
void TfrmPrepareDownload::Accept()
{
    if (edtFileName->text().isEmpty()) {
        edtFileName->setFocus();
        return;
    }
    const QString folder = cbSaveto->currentText();
    if (folder.isEmpty()) {
        cbSaveto->setFocus();
        return;
    }
    if (PrepareSaveFolder(folder)) {
        accept();
        return;
    }
    // Otherwise the user gets an error and goes back to the folder box, and the dialog stays open.
    FEngine.ShowMessageEx(QStringLiteral("MsgBox.DirNotExists"), PromptButtons::Ok, PromptKind::Error, KDirNotExistsId);
    cbSaveto->setFocus();
}

// Built from the folder and file name as they stand now, with aTempExtName passed to
// SaveToFullPath.
QString TfrmPrepareDownload::GetSaveToFullPath(const QString &aTempExtName) const
{
    return SaveToFullPath(cbSaveto->currentText(), edtFileName->text(), aTempExtName);
}

} // namespace velmaro
