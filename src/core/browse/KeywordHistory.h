#pragma once

#include <QString>
#include <QStringList>

// The last ten keywords searched for, kept in the user settings (keywordCount, keyword0 to
// keyword9, oldest first) so they survive a restart.
namespace velmaro {

class TCLSettings;

class TKeywordHistory {
public:
    static constexpr int KMaxKeywords = 10;

    explicit TKeywordHistory(TCLSettings &settings);

    // The stored keywords, newest first.
    QStringList LoadKeywords() const;
    // Adds k as the newest keyword. Empty or already stored (letter case counts) keywords
    // change nothing; with ten stored, the oldest is dropped.
    void SaveKeyword(const QString &k);
    // Forgets the history (the old entries are overwritten by later searches).
    void ClearKeyword();

private:
    int Count() const;

    TCLSettings &FSettings;
};

} // namespace velmaro
