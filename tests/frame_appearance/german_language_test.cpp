// The shipped German language: a usable file that answers every key of the built-in English
// (so a key added to the English texts without a German one shows up here), keeps the
// placeholders of every text, and names page templates of its own that exist.
#include "TestEnv.h"
#include "core/common/FileUtils.h"
#include "core/frame/CLSkinLanguage.h"
#include "core/lang/BuiltInLanguage.h"
#include "core/lang/CLMultiLangLan.h"

#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace velmaro {
namespace {

QString S(const char *text) { return QString::fromUtf8(text); }

struct TEntry {
    QString Section;
    QString Key;
    QString Value;
};

// The entries of a language text in file order.
std::vector<TEntry> Entries(const QString &strText)
{
    std::vector<TEntry> entries;
    QString section;
    for (QString line : strText.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!section.isEmpty() && eq > 0)
            entries.push_back({section, line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return entries;
}

class GermanLanguage : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString file = test::SourceDir() + S("/data/lang/German.lan");
        ASSERT_EQ(ReadLanguageFile(file, FText), EDataFileProblem::KNone) << file.toStdString();
        FGerman.LoadFromString(FText);
    }
    QString German(const TEntry &e, bool *pbFound)
    {
        QString value;
        *pbFound = FGerman.GetProp(e.Section, QString(), e.Key, value);
        return value;
    }

    QString FText;
    TCLMultiLangLan FGerman;
};

TEST_F(GermanLanguage, AnswersEveryKeyOfTheEnglishTexts)
{
    QStringList missing;
    for (const TEntry &e : Entries(BuiltInLanguageText())) {
        bool found = false;
        German(e, &found);
        if (!found)
            missing.append(u'[' + e.Section + S("] ") + e.Key);
    }
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u'\n').toStdString();
    QString name;
    ASSERT_TRUE(FGerman.GetProp(S("Info"), QString(), S("Language"), name));
    EXPECT_EQ(name, S("Deutsch"));
}

TEST_F(GermanLanguage, KeepsThePlaceholdersAndAcceleratorsOfEveryText)
{
    static const QRegularExpression marks(S("\\{[^}]*\\}"));
    const auto placeholders = [](const QString &text) {
        QStringList list;
        for (const auto &m : marks.globalMatch(text))
            list.append(m.captured());
        list.sort();
        return list;
    };
    for (const TEntry &e : Entries(BuiltInLanguageText())) {
        QString raw;
        for (const TEntry &g : Entries(FText)) {
            if (g.Section.compare(e.Section, Qt::CaseInsensitive) == 0
                && g.Key.compare(e.Key, Qt::CaseInsensitive) == 0)
                raw = g.Value;
        }
        if (raw.isNull())
            continue; // the test above reports it
        EXPECT_EQ(placeholders(raw), placeholders(e.Value))
            << e.Section.toStdString() << ": " << e.Key.toStdString();
        // At most one keyboard accelerator, and only where the English text has one.
        const int amps = int(raw.count(u'&') - 2 * raw.count(S("&&")));
        EXPECT_LE(amps, e.Value.contains(u'&') ? 1 : 0) << e.Key.toStdString();
    }
}

TEST_F(GermanLanguage, NamesPageTemplatesOfItsOwnThatExist)
{
    int templates = 0;
    for (const TEntry &e : Entries(BuiltInLanguageText())) {
        if (!e.Key.startsWith(S("Tpl.")))
            continue;
        bool present = false;
        const QString german = German(e, &present);
        ASSERT_TRUE(present) << e.Key.toStdString();
        EXPECT_NE(german, e.Value) << e.Key.toStdString();
        EXPECT_TRUE(QFileInfo(JoinPath(test::SourceDir() + S("/data"), german)).isFile()) << german.toStdString();
        ++templates;
    }
    EXPECT_GT(templates, 0);
}

} // namespace
} // namespace velmaro
