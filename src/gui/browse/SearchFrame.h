#pragma once

#include "core/browse/KeywordHistory.h"

#include <QComboBox>
#include <QWidget>

#include <functional>

namespace velmaro {

class TCLEngine;

// The editable keyword list: opening it offers "- Clear -" as its last entry.
class TKeywordCombo : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    std::function<void()> OnBeforePopup;
    void showPopup() override;
};

// The keyword box of the main window: a grey hint while empty, Enter searches, and the last
// ten keywords searched for in its list.
class TfrmSearchFrame : public QWidget {
    Q_OBJECT
public:
    // onSearch is StartSearch(text, 1) of the main window.
    TfrmSearchFrame(TCLEngine &engine, std::function<void(const QString &)> onSearch,
                    QWidget *parent = nullptr);

    QString Keyword() const;
    void SetKeyword(const QString &strKeyword);
    void SaveKeyword(const QString &strKeyword);
    void LoadKeywords();
    void ClearKeyword();
    bool IsShowingHint() const { return FShowingHint; }

    TKeywordCombo *cbKeyword = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowHint();
    void HideHint();
    void SetTextColour(bool bHint);
    void AddClearEntry();
    void EntryChosen(int index);

    TCLEngine &FEngine;
    TKeywordHistory FHistory;
    std::function<void(const QString &)> FOnSearch;
    bool FShowingHint = false;
};

} // namespace velmaro
