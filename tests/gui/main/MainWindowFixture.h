#pragma once

#include "SiteSuite.h"

#include "gui/browse/CenterView.h"
#include "core/common/UserPrompt.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <gtest/gtest.h>

#include <memory>

class QWebEngineView;

namespace velmaro {
class TCLEngine;
class TCLMultiLangData;
class TfrmMain;
}

namespace velmaro::test {

// Answers the window's message boxes and remembers which were asked.
class TRecordingPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &, PromptButtons, PromptKind,
                             int) override
    {
        Keys.append(strKey);
        return Answer;
    }
    QStringList Keys;
    PromptAnswer Answer = PromptAnswer::Ok;
};

// The real main window over a program folder of its own whose addresses point at a running
// stand-in site; every data folder is a temporary one.
class MainWindowTest : public SiteSuite {
public:
    // Runs a script in the view's page and gives its result.
    static QVariant RunJs(QWebEngineView *view, const QString &strScript);

protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Shows the window and waits for its welcome page.
    void ShowWindow();
    // Waits until view has finished loading a page of the kind.
    bool WaitForPage(QWebEngineView *view, TfrmCenterView::EPageKind kind, int iTimeoutMs = 30000);
    // Types into the keyword box as a person would and presses Enter.
    void TypeKeywordAndEnter(const QString &strKeyword);
    // A real left click in the middle of the first element matching the CSS selector.
    static bool ClickElement(QWebEngineView *view, const QString &strSelector);

    static inline QString FProgramFolder;

    TRecordingPrompt Prompt;
    std::unique_ptr<TCLMultiLangData> Lang;
    std::unique_ptr<TCLEngine> Engine;
    std::unique_ptr<TfrmMain> Window;
};

} // namespace velmaro::test
