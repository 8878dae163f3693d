/*
 * Splits a text into lines in one pass over its characters, copying each run between the last line
 * start and a CR or LF into the list.
 */
#include "core/common/TextLines.h"

namespace velmaro {

QStringList SplitTextLines(const QString &strText)
{
    QStringList lines;
    const QChar *data = strText.constData();
    const qsizetype n = strText.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = data[i].unicode();
        if (c == u'\r' || c == u'\n') {
            lines.append(QString(data + start, i - start));
            ++i;
            // A CR directly followed by LF is one break, so "a\r\nb" gives two lines and no empty
            // one between them.
            if (c == u'\r' && i < n && data[i].unicode() == u'\n')
                ++i;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n)
        lines.append(QString(data + start, n - start));
    return lines;
}

} // namespace velmaro
