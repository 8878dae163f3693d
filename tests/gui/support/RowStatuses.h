#pragma once

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// What the download list's status column showed for one row, in order.
namespace velmaro::test {

// Where the first "Converting" stands, after test expectations that the row went "Connecting",
// then a percentage, then "Converting", and ended "Finished".
inline qsizetype ExpectFetchThenConversion(const QStringList &seen)
{
    const qsizetype connecting = seen.indexOf(QStringLiteral("Connecting"));
    const qsizetype converting = seen.indexOf(QStringLiteral("Converting"));
    qsizetype percent = -1;
    for (qsizetype k = 0; k < seen.size() && percent < 0; ++k)
        if (seen.at(k).endsWith(u'%'))
            percent = k;
    EXPECT_GE(connecting, 0) << seen.join(u'|').toStdString();
    EXPECT_GT(percent, connecting) << seen.join(u'|').toStdString();
    EXPECT_GT(converting, percent) << seen.join(u'|').toStdString();
    EXPECT_EQ(seen.value(seen.size() - 1), QStringLiteral("Finished")) << seen.join(u'|').toStdString();
    return converting;
}

} // namespace velmaro::test
