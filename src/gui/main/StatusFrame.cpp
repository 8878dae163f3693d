#include "gui/main/StatusFrame.h"

#include "gui/lang/CLMultiLang.h"

#include <QHBoxLayout>
#include <QLabel>

namespace velmaro {

TfrmStatus::TfrmStatus(TCLMultiLangData *pLanguageData, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmStatus"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 6, 0);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    layout->addWidget(lblStatus);
    FMultiLang = new TCLMultiLang(this, pLanguageData);
    // The line is the program's, not the language's: once one is shown, a caption a language
    // gives the label does not replace it.
    connect(FMultiLang, &TCLMultiLang::OnChangeLanguage, this, [this] {
        if (!FStatusInfo.isNull())
            lblStatus->setText(FStatusInfo);
    });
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
