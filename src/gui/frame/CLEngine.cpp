#include "frame/CLEngine.h"

#include "frame/CLSettings.h"
#include "frame/CLSkin.h"
#include "lang/CLLanguage.h"
#include "lang/CLMultiLangData.h"

#include <QCheckBox>
#include <QMessageBox>

namespace velmaro {

namespace {

TCLEngine *g_engine = nullptr;

QString LookUp(TCLMultiLangData &lang, const QString &strSection, const QString &strKey)
{
    QString value;
    if (!lang.GetProp(strSection, QString(), strKey, value))
        return QString();
    return value.replace(QStringLiteral("{AppName}"), lang.AppName());
}

} // namespace

TCLEngine *CLEngine()
{
    return g_engine;
}

TCLEngine::TCLEngine(TCLSettings &settings, TCLMultiLangData &langData, QObject *parent)
    : QObject(parent), FSettings(settings), FLangData(langData)
{
    g_engine = this;
}

TCLEngine::~TCLEngine()
{
    if (g_engine == this)
        g_engine = nullptr;
}

QString TCLEngine::GetAppString(const QString &strKey) const
{
    return LookUp(FLangData, QStringLiteral("AppRes"), strKey);
}

QString TCLEngine::GetLibString(const QString &strKey) const
{
    return LookUp(FLangData, QStringLiteral("LibRes"), strKey);
}

PromptAnswer TCLEngine::ShowMessageEx(const QString &strKey, PromptButtons buttons,
                                      PromptKind kind, int iShowAgainId, const QStringList &args)
{
    QString text = GetAppString(strKey);
    for (int i = 0; i < args.size(); ++i)
        text.replace(QStringLiteral("{%1}").arg(i + 1), args.at(i));
    return ShowMessage(strKey, text, buttons, kind, iShowAgainId);
}

PromptAnswer TCLEngine::ShowMessage(const QString &strKey, const QString &strText,
                                    PromptButtons buttons, PromptKind kind, int iShowAgainId)
{
    if (FPromptOverride)
        return FPromptOverride->ShowMessage(strKey, strText, buttons, kind, iShowAgainId);

    QMessageBox box;
    box.setObjectName(QStringLiteral("msgBox"));
    box.setWindowTitle(FLangData.AppName());
    QString text = strText;
    text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
    box.setText(text);
    switch (kind) {
    case PromptKind::Information: box.setIcon(QMessageBox::Information); break;
    case PromptKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case PromptKind::Error: box.setIcon(QMessageBox::Critical); break;
    case PromptKind::Question: box.setIcon(QMessageBox::Question); break;
    }
    switch (buttons) {
    case PromptButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case PromptButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case PromptButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    if (FLanguages)
        ApplySkinStrings(box, FLanguages->SkinStrings());
    box.exec();
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok: return PromptAnswer::Ok;
    case QMessageBox::Yes: return PromptAnswer::Yes;
    case QMessageBox::No: return PromptAnswer::No;
    default: return PromptAnswer::Cancel;
    }
}

} // namespace velmaro
