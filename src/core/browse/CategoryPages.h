#pragma once

#include "core/browse/PatternSettings.h"
#include "core/common/NameValueList.h"
#include "core/common/SettingLookup.h"

#include <QString>

#include <optional>

// Browsing by category: the category list from the settings, one chart page of a category
// cut into keywords, and the two pages that show them.
namespace velmaro {

class TCategoryBrowser {
public:
    explicit TCategoryBrowser(TSettingLookup settings);

    // Rebuilds the category list (categories_count, i_name, i_url) from the settings.
    void ShowCategory();
    bool HasCategoryList() const { return FCategoryResult.has_value(); }
    const TNameValueList &CategoryResult() const;

    struct TCategoryItem {
        QString Id;
        QString Name;
    };
    // The entries of the category list as the page shows them, in order.
    QList<TCategoryItem> CategoryItems() const;

    // Renders the category list. The catch-all "More & Other" is always the last entry.
    std::optional<QString> BuildCategoryPage(const QString &strTemplateFile,
                                             const QString &strAppPath, QString &strError) const;

    // Remembers which category page is asked for and gives its address (empty when the
    // category list has no address for it).
    QString StartCategoryPage(const QString &strCategoryId, const QString &strCategoryPage);
    int CategoryID() const { return FCategoryID; }
    int CategoryPage() const { return FCategoryPage; }

    // Replaces the keywords of the page shown before by those of strPage. Does nothing
    // without a category list; a broken pattern setting is returned by name.
    std::optional<TPatternError> ParseCategoryPage(const QString &strPage);

    // Keywords of the page parsed last, in page order.
    QStringList Keywords() const;

    std::optional<QString> BuildKeywordListPage(const QString &strTemplateFile,
                                                QString &strError) const;

    // The keyword an entry yields ("title - artist", the title alone when the artist is a
    // single space), or nothing when title or artist is missing or empty.
    static std::optional<QString> ParseCategoryEntry(const QString &strEntry,
                                                     const TRegex &titlePattern,
                                                     const TRegex &artistPattern);

private:
    TSettingLookup FSettings;
    std::optional<TNameValueList> FCategoryResult;
    int FCategoryID = -1;
    int FCategoryPage = 1;
};

} // namespace velmaro
