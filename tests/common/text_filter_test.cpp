// The "certainly not here" filter in front of the library's tables: it may never turn away a
// text it was given (a song would lose its badge), and it must turn away most others (else it
// saves nothing).
#include "core/common/TextFilter.h"
#include "QtPrinters.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

using namespace velmaro;

namespace {

QString Text(int i) { return QStringLiteral("song %1").arg(i); }

TEST(TextFilter, NeverTurnsAwayATextItHoldsAndMostOthers)
{
    TTextFilter filter;
    EXPECT_FALSE(filter.MayHold(u"anything"));
    EXPECT_FALSE(filter.MayHold(u""));

    constexpr int KHeld = 1000;
    filter.Reset(KHeld);
    for (int i = 0; i < KHeld; ++i)
        filter.Insert(Text(i));
    EXPECT_FALSE(filter.Full());
    QStringList lost;
    for (int i = 0; i < KHeld; ++i) {
        if (!filter.MayHold(Text(i)))
            lost << Text(i);
    }
    EXPECT_EQ(lost, QStringList());
    int maybes = 0;
    for (int i = KHeld; i < 11 * KHeld; ++i)
        maybes += filter.MayHold(Text(i)) ? 1 : 0;
    EXPECT_LT(maybes, 500) << "of 10000 texts never given";

    filter.Reset(KHeld);
    EXPECT_FALSE(filter.MayHold(Text(0)));
}

TEST(TextFilter, AFilterWithoutRoomStillHoldsEverythingAndSaysItIsFull)
{
    TTextFilter filter;
    // Inserted without a reset first, and past its room.
    for (int i = 0; i < 5000; ++i)
        filter.Insert(Text(i));
    EXPECT_TRUE(filter.Full());
    for (int i = 0; i < 5000; ++i)
        ASSERT_TRUE(filter.MayHold(Text(i))) << i;
}

TEST(TextFilter, EveryUnitOfATextCounts)
{
    // One unit changed anywhere, in the four-unit steps or in the tail, is another text; so is
    // a text one unit longer.
    for (int length = 0; length <= 13; ++length) {
        const QString plain(length, u'a');
        QSet<quint64> hashes{TTextFilter::Hash(plain)};
        for (int at = 0; at < length; ++at) {
            QString changed = plain;
            changed[at] = u'\u0161';
            hashes.insert(TTextFilter::Hash(changed));
        }
        hashes.insert(TTextFilter::Hash(plain + QChar(u'\0')));
        EXPECT_EQ(hashes.size(), length + 2) << "length " << length;
    }
}

} // namespace
