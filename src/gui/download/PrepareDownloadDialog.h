#pragma once

#include "core/song/UrlInfo.h"

#include <QComboBox>
#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QTimer;

namespace velmaro {

class TCLEngine;

// An editable box of recent entries with the "- Clear -" entry: opening the list appends it,
// choosing it empties the box and the whole list.
class TRecentComboBox : public QComboBox {
    Q_OBJECT
public:
    TRecentComboBox(const QString &strClearText, bool bOfferClear, QWidget *parent = nullptr);
    void showPopup() override;
    // A new language's entry; one the list already offers is renamed with it.
    void SetClearText(const QString &strClearText);

private:
    QString FClearText;
    bool FOfferClear;
};

// The dialog shown before a song is queued: its file name, destination folder, bit rate and
// the title, artist and album that go into its tags. The choices are remembered on every close.
class TfrmPrepareDownload : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrepareDownload(TCLEngine &engine, QWidget *parent = nullptr);
    ~TfrmPrepareDownload() override;

    void SetInfo(const TUrlInfo &info);
    // The folder + the cleaned file name, with aTempExtName unless the name ends in it.
    QString GetSaveToFullPath(const QString &aTempExtName) const;
    void SetTagEditVisible(bool bShow);
    bool TagEditVisible() const { return FTagEditVisible; }

    // The folder browser; tests and scripted runs put their own chooser here.
    std::function<QString(const QString &strStart)> BrowseForFolder;

    static constexpr int KTagEditHeight = 150;
    static constexpr int KTitleMaxLength = 30;

    QLineEdit *edtFileName = nullptr;
    TRecentComboBox *cbSaveto = nullptr;
    QPushButton *btnBrowse = nullptr;
    QComboBox *cbbRate = nullptr;
    QLineEdit *edtTitle = nullptr;
    TRecentComboBox *cbArtist = nullptr;
    TRecentComboBox *cbAlbum = nullptr;
    QComboBox *cbbCover = nullptr;       // square / whole / none: Settings.Cover
    QCheckBox *cbNormalise = nullptr;    // Settings.Normalise
    QCheckBox *cbAutoRename = nullptr;
    QLabel *btnShowTagEdit = nullptr;
    QLabel *btnHideTagEdit = nullptr;
    QPushButton *btnDownload = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *tmHint = nullptr;
    // The title length hint was shown (for tests and screen readers).
    bool HintShown() const { return FHintShown; }

protected:
    void done(int iResult) override;

private:
    void Load();
    void Save();
    void Browse();
    void Accept();
    void NameFromTags();
    void HintTimer();
    QString Text(const QString &strKey) const;
    QLabel *MakeLabel(const char *name, QWidget *buddy, int iTop);
    // After the applier put the texts of the current language in: what the dialog derives
    // from them (names for screen readers, the "- Clear -" entry).
    void LanguageApplied();

    TCLEngine &FEngine;
    TUrlInfo FInfo;
    bool FFileNameModified = false;
    bool FTagEditVisible = false;
    bool FArtistFromTitle = true;
    bool FHintShown = false;
    int FLoadedCover = 0;
    bool FLoadedNormalise = false;
    QList<QWidget *> FTagWidgets;
    QList<QLabel *> FLabels;
};

} // namespace velmaro
