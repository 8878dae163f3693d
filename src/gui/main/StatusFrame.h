#pragma once

#include <QWidget>

class QLabel;

namespace velmaro {

// The status line of the main window: one line of text that remembers the line before it, so
// a temporary message (the player's) can be taken back with SetBackInfo.
class TfrmStatus : public QWidget {
    Q_OBJECT
public:
    explicit TfrmStatus(QWidget *parent = nullptr);

    void SetStatusInfo(const QString &aInfo);
    // Shows the line from before the last change again (which itself stays remembered).
    void SetBackInfo();

    const QString &StatusInfo() const { return FStatusInfo; }
    const QString &BackInfo() const { return FBackInfo; }

    QLabel *lblStatus = nullptr;

signals:
    void StatusInfoChange();

private:
    void Show(const QString &strText);

    QString FStatusInfo;
    QString FBackInfo;
};

} // namespace velmaro
