#pragma once

#include <QWidget>

class QLabel;

namespace velmaro {

class TCLMultiLang;
class TCLMultiLangData;

// The status line of the main window: one line of text that remembers the line before it, so
// a temporary message (the player's) can be taken back with SetBackInfo. Its own applier
// reads the language's [TfrmStatus] section.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(TCLMultiLangData *pLanguageData, QWidget *parent = nullptr);

    void SetStatusInfo(const QString &aInfo);
    // Shows the line from before the last change again (which itself stays remembered).
    void SetBackInfo();

    const QString &StatusInfo() const { return FStatusInfo; }
    const QString &BackInfo() const { return FBackInfo; }

    QLabel *lblStatus = nullptr;
    TCLMultiLang *Applier() const { return FMultiLang; }

signals:
    void StatusInfoChange();

private:
    void Show(const QString &strText);

    QString FStatusInfo;
    QString FBackInfo;
    TCLMultiLang *FMultiLang = nullptr;
};

} // namespace velmaro
