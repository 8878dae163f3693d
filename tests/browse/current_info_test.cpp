// Loading the service parameters into the current info.
#include "QtPrinters.h"

#include "core/common/UserPrompt.h"
#include "core/song/CurrentInfo.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

// Prompt that records each message as "key|text", keeps the buttons and kind of the last one, and
// always answers Ok. Its defaults differ from what the failing case expects, so those checks prove
// the values were set.
class TRecordingPrompt : public IUserPrompt {
public:
    PromptAnswer ShowMessage(const QString &strKey, const QString &strText, PromptButtons buttons,
                             PromptKind kind, int) override
    {
        Shown.append(strKey + u'|' + strText);
        Buttons = buttons;
        Kind = kind;
        return PromptAnswer::Ok;
    }
    QStringList Shown;
    PromptButtons Buttons = PromptButtons::YesNo;
    PromptKind Kind = PromptKind::Question;
};

// Checks what GetMDInfo leaves in MDInfo, and whether it prompts, for each combination of the two
// addresses.
TEST(CurrentInfo, GetMDInfo)
{
    const struct {
        const char *Name;
        QHash<QString, QString> Settings;
        bool Result;
        QStringList Lines;
    } cases[] = {
        {"Both", {{QStringLiteral("SearchKeyURL"), QStringLiteral("http://h/r?q=")}, {QStringLiteral("DownloadURL"), QStringLiteral("http://h/d?v=")}},
         true, {QStringLiteral("SearchKeyURL=http://h/r?q="), QStringLiteral("DownloadURL=http://h/d?v=")}},
        // Without a download address the line is there, empty.
        {"NoDownloadURL", {{QStringLiteral("SearchKeyURL"), QStringLiteral("s")}}, true,
         {QStringLiteral("SearchKeyURL=s"), QStringLiteral("DownloadURL=")}},
        {"NoSearchKeyURL", {{QStringLiteral("DownloadURL"), QStringLiteral("d")}}, false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TRecordingPrompt prompt;
        const auto settings = c.Settings;
        // Missing settings come back empty. Each text is "text of " plus its key, so the expected
        // prompt line can be written out in full.
        TCurrentInfo info([settings](const QString &name) { return settings.value(name); }, &prompt,
                          [](const QString &key) { return QStringLiteral("text of ") + key; });
        // "Old=1" appears in no expected list, not even the failing case's empty one. GetMDInfo is
        // therefore expected to replace the earlier lines, whether or not it succeeds.
        info.MDInfo.Add(QStringLiteral("Old=1"));
        EXPECT_EQ(info.GetMDInfo(), c.Result);
        EXPECT_EQ(info.MDInfo.Lines(), c.Lines);
        if (c.Result) {
            EXPECT_TRUE(prompt.Shown.isEmpty());
        } else {
            EXPECT_EQ(prompt.Shown, QStringList{QStringLiteral("MsgBox.InfoGetting|text of MsgBox.InfoGetting")});
            EXPECT_EQ(prompt.Buttons, PromptButtons::Ok);
            EXPECT_EQ(prompt.Kind, PromptKind::Warning);
        }
    }
    // No prompt given: the failure is still reported by the result.
    TCurrentInfo quiet({}, nullptr, {});
    EXPECT_FALSE(quiet.GetMDInfo());
}

} // namespace
