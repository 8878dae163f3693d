// The windows' folders build on each other in the order src/gui/CMakeLists.txt lists them: a
// file includes headers of its own folder or a lower one, never a higher one, so no two folders
// lean on each other and the frame at the bottom opens no window above it. The start that
// builds the windows (src/app) is above them all.
#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

QString GuiDir()
{
    return test::SourceDir() + QStringLiteral("/src/gui");
}

// The folder list of src/gui/CMakeLists.txt, lowest first.
QStringList ListedOrder()
{
    QFile file(GuiDir() + QStringLiteral("/CMakeLists.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression list(QStringLiteral(R"(set\(_subsystems\s+([^)]*)\))"));
    const QRegularExpressionMatch m = list.match(QString::fromUtf8(file.readAll()));
    return m.hasMatch() ? m.captured(1).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)
                        : QStringList();
}

TEST(GuiIncludeOrder, EveryFolderIsListed)
{
    const QStringList order = ListedOrder();
    ASSERT_FALSE(order.isEmpty()) << "no folder list in src/gui/CMakeLists.txt";
    // A folder left out of the list is neither built nor placed in the order.
    QStringList onDisk = QDir(GuiDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QStringList listed = order;
    onDisk.sort();
    listed.sort();
    EXPECT_EQ(listed.join(u' ').toStdString(), onDisk.join(u' ').toStdString());
}

TEST(GuiIncludeOrder, NoIncludeRunsUpward)
{
    const QStringList order = ListedOrder();
    ASSERT_FALSE(order.isEmpty());
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s+"(gui|app)/([^/"]+)/)"),
                                            QRegularExpression::MultilineOption);
    QStringList upward;
    int files = 0;
    QDirIterator it(GuiDir(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = QDir(GuiDir()).relativeFilePath(path);
        const qsizetype own = order.indexOf(relative.section(u'/', 0, 0));
        if (own < 0)
            continue; // reported by EveryFolderIsListed
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        ++files;
        auto matches = include.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) {
            const QRegularExpressionMatch m = matches.next();
            const qsizetype other = m.captured(1) == QStringLiteral("app") ? order.size()
                                                                           : order.indexOf(m.captured(2));
            if (other > own)
                upward << relative + QStringLiteral(" -> ") + m.captured(1) + u'/' + m.captured(2);
        }
    }
    EXPECT_GT(files, 0);
    EXPECT_TRUE(upward.isEmpty()) << upward.join(u'\n').toStdString();
}

} // namespace
} // namespace velmaro
