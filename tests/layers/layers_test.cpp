#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// The folders of the core and of the windows stand in layers: a file may include its own folder
// and the folders below it, never one above, so no two folders lean on each other. The windows
// sit on the whole core; the core includes nothing of the windows.
namespace {

struct TLayers {
    const char *Top;                    // "core" or "gui", below src/
    std::vector<const char *> Order;    // lowest first
};

const TLayers kLayers[] = {
    {"core", {"common", "net", "media", "template", "lang", "frame", "song", "browse", "download",
              "services"}},
    {"gui", {"frame", "lang", "browse", "download", "services", "main"}},
};

void PrintTo(const TLayers &layers, std::ostream *os)
{
    *os << layers.Top;
}

struct TInclude {
    QString File;   // from src/
    QString Target; // from src/
};

QList<TInclude> ProjectIncludes(const QString &top)
{
    static const QRegularExpression kInclude(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                             QRegularExpression::MultilineOption);
    const QString src = QStringLiteral(VELMARO_SOURCE_DIR "/src/");
    QList<TInclude> includes;
    QDirIterator it(src + top, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = kInclude.globalMatch(text); m.hasNext();)
            includes.push_back({path.mid(src.size()), m.next().captured(1)});
    }
    return includes;
}

// "core/net/CurlRequest.h" -> "net" when it lies below top, else empty.
QString FolderBelow(const QString &path, const QString &top)
{
    const QStringList parts = path.split(u'/');
    return parts.size() >= 3 && parts[0] == top ? parts[1] : QString();
}

class Layers : public ::testing::TestWithParam<TLayers> {};

TEST_P(Layers, EveryIncludeNamesItsLayerAndNoneRunsUpward)
{
    const TLayers &layers = GetParam();
    const QString top = QString::fromLatin1(layers.Top);
    QStringList order;
    for (const char *folder : layers.Order)
        order << QString::fromLatin1(folder);
    const QList<TInclude> includes = ProjectIncludes(top);
    ASSERT_FALSE(includes.isEmpty());
    for (const TInclude &inc : includes) {
        SCOPED_TRACE(qPrintable(inc.File + QStringLiteral(" includes ") + inc.Target));
        const QString from = FolderBelow(inc.File, top);
        ASSERT_TRUE(order.contains(from)) << "a folder with no place in the layers";
        // A project header is named from src/: its layer and folder are in the name.
        if (!QFile::exists(QStringLiteral(VELMARO_SOURCE_DIR "/src/") + inc.Target)) {
            ADD_FAILURE() << "not a path from src/";
            continue;
        }
        EXPECT_FALSE(top == u"core" && inc.Target.startsWith(u"gui/")) << "the core needs a window";
        const QString to = FolderBelow(inc.Target, top);
        if (to.isEmpty())
            continue;
        EXPECT_LE(order.indexOf(to), order.indexOf(from))
            << "a lower folder leans on a higher one";
    }
}

INSTANTIATE_TEST_SUITE_P(Tree, Layers, ::testing::ValuesIn(kLayers),
                         [](const auto &info) { return std::string(info.param.Top); });

} // namespace
