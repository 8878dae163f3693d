/*
 * Keeps a search history of at most ten keywords in the user settings, stored oldest first under
 * keyword0 to keyword9 with keywordCount, and reads them back newest first.
 */
#include "core/browse/KeywordHistory.h"

#include "core/frame/CLSettings.h"

namespace velmaro {

namespace {

QString KeyName(int i)
{
    return QStringLiteral("keyword") + QString::number(i);
}

const QString KCountName = QStringLiteral("keywordCount");

} // namespace

TKeywordHistory::TKeywordHistory(TCLSettings &settings) : FSettings(settings) {}

int TKeywordHistory::Count() const
{
    // A hand-edited count outside 0..10 would otherwise read past the stored names.
    return qBound(0, FSettings.GetSettingInteger(KCountName), KMaxKeywords);
}

QStringList TKeywordHistory::LoadKeywords() const
{
    QStringList keywords;
    // Walking down from the last stored slot gives newest first.
    for (int i = Count() - 1; i >= 0; --i)
        keywords.append(FSettings.GetSettingString(KeyName(i)));
    return keywords;
}

void TKeywordHistory::SaveKeyword(const QString &k)
{
    if (k.isEmpty())
        return;
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        if (FSettings.GetSettingString(KeyName(i)) == k)
            return;
    }
    if (count < KMaxKeywords) {
        FSettings.SetSettingstring(KeyName(count), k);
        FSettings.SetSettingInteger(KCountName, count + 1);
        return;
    }
    // With all ten slots full, every entry moves down one slot, which drops keyword0, and k takes
    // slot 9; the count stays 10.
    for (int i = 1; i < KMaxKeywords; ++i)
        FSettings.SetSettingstring(KeyName(i - 1), FSettings.GetSettingString(KeyName(i)));
    FSettings.SetSettingstring(KeyName(KMaxKeywords - 1), k);
}

void TKeywordHistory::ClearKeyword()
{
    // Only the count is reset: the stale names remain, but Count hides them.
    FSettings.SetSettingInteger(KCountName, 0);
}

} // namespace velmaro
