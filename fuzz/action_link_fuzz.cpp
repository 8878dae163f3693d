// zoz: links from arbitrary text: splitting never crashes, only zoz: addresses are actions,
// and a link built the way the result page builds it gives its id, title and numbers back
// (the title without control characters).
#include "core/browse/ActionLink.h"
#include "core/browse/SearchResult.h"
#include "core/common/Regex.h"
#include "core/common/SiteText.h"
#include "core/common/StringUtils.h"

#include <cstdint>
#include <cstdlib>

using namespace velmaro;

namespace {
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const TActionLink any = SplitActionLink(text, QStringLiteral("k"));
    Check((any.Route == EActionRoute::KNotAction) == !IsActionUrl(text));

    // The text as a title of a download link.
    const int number = int(size);
    const QString url = QStringLiteral("zoz:ACTION=Download&ID=id_%1&TITLE=%2&LONG=%1&PID=%1")
                            .arg(number)
                            .arg(GetTitleURL(text));
    const TActionLink link = SplitActionLink(url, QStringLiteral("k"));
    Check(link.Route == EActionRoute::KRecord);
    Check(link.Info.Action == UA_DOWNLOAD);
    Check(link.Info.Id == QStringLiteral("id_%1").arg(number));
    Check(link.Info.Long == number && link.Info.PId == number);
    static const TRegex tags(QStringLiteral("<(\\S*?)[^>]*>"), TRegex::KNone);
    // Lone surrogates reach the link as "?" (UTF-8 cannot carry them).
    const QString plain = QString::fromUtf8(tags.RemoveAll(text).toUtf8());
    // A title from a link holds no control character or direction override.
    Check(link.Info.Title == RemoveUnsafeChars(UnescapeHtml(plain), true));
    return 0;
}
