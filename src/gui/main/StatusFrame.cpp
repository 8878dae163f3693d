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
    // Screen readers announce a changed status line without the user moving to it.
    lblStatus->setAccessibleName(QStringLiteral("Status"));
    layout->addWidget(lblStatus);
}

void TfrmStatus::Show(const QString &strText)
{
    lblStatus->setText(strText);
    lblStatus->setAccessibleDescription(strText);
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
