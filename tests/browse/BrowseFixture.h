#pragma once

#include "core/browse/SearchBrowser.h"
#include "core/song/CurrentInfo.h"
#include "core/frame/CLSettings.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <string>

// A program folder of its own (the shipped const.dat, an oem.const.dat, test templates), a
// settings store reading it, and a search browser whose signals are recorded.
namespace velmaro::test {

class SiteProcess;

// A result template with one line per entry and per page link, and the download link.
extern const char KResultTemplate[];
extern const char KKeywordTemplate[];
extern const char KCategoryTemplate[];

class TBrowseHarness {
public:
    // Copies const.dat into a fresh program folder and writes the test templates and an
    // oem.const.dat: the site's addresses (when a site is given) and the extra keys.
    // With bShippedTemplates the installation's own page templates are used instead.
    TBrowseHarness(const SiteProcess *site, const QMap<QString, QString> &extra,
                   bool bShippedTemplates = false);

    struct TPage {
        TSearchBrowser::EView View;
        QString Html;
    };
    struct TFailure {
        TSearchBrowser::EView View;
        QString Url;
        int Status;
    };

    // Waits (bounded) until a page, a page error or a failure arrived after the last Clear().
    bool WaitForOutcome(int iTimeoutMs = 20000);
    void Clear();
    // What arrived since the last Clear(), for a failure message.
    std::string Outcome() const;

    QString ProgramFolder;
    std::unique_ptr<TCLSettings> Settings;
    // Keys answered here before the store is asked (to break one setting in a test).
    QMap<QString, QString> Overrides;
    std::unique_ptr<TCurrentInfo> Current;
    std::unique_ptr<TSearchBrowser> Browser;
    QList<TPage> Pages;
    QStringList PageErrors;
    QList<TFailure> Failures;
};

// floor(3 * log2(views)) within 10..100, computed here from the catalog's view count.
QString ExpectedPopularity(qint64 iViews);
// Seconds of an m:ss or h:mm:ss text.
int Seconds(const QString &strDuration);
// Character references of an attribute value back to characters, as a browser reads them.
QString AttributeText(QString strValue);

} // namespace velmaro::test
