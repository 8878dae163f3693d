#include "main/StatusFrame.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmaro {

TfrmStatus::TfrmStatus(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStatus"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
}

void TfrmStatus::Show(const QString &strText)
{
    // A label's text is its name for screen readers.
    lblStatus->setText(strText);
    emit StatusInfoChange();
}

void TfrmStatus::SetStatusInfo(const QString &aInfo)
{
    FBackInfo = FStatusInfo;
    FStatusInfo = aInfo;
    Show(aInfo);
}

void TfrmStatus::SetBackInfo()
{
    FStatusInfo = FBackInfo;
    Show(FBackInfo);
}

} // namespace velmaro
