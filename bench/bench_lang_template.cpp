// "template": renders a block of 10,000 instances with 10 values each.
// "lan": reads a 1 MB language file.
// Each also times the least work that produces the same result (plain string building,
// plain reading and splitting) as the reference of its ratio.
#include "Bench.h"

#include "core/template/YewTpl.h"
#include "core/lang/CLMultiLangLan.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace velmaro::bench {

namespace {

// kInstances × kVars gives 100,000 values to set during the fill.
constexpr int kInstances = 10000;
constexpr int kVars = 10;

QString VarName(int v)
{
    // VarName(3) is YT_VAR3, which the template holds as {YT_VAR3} inside the cell of class c3.
    return QStringLiteral("YT_VAR%1").arg(v);
}

QString VarValue(int i, int v)
{
    return QStringLiteral("value %1/%2").arg(i).arg(v);
}

int RunTemplate(const QStringList &)
{
    QString body;
    for (int v = 0; v < kVars; ++v)
        body += QStringLiteral("<td class=\"c%1\">{%2}</td>\n").arg(v).arg(VarName(v));
    // The rows between the begin and end markers are what each instance repeats; {SC_KEY} sits
    // outside them and is set once per fill.
    const QString tplText = QStringLiteral("<html><body>{SC_KEY}<table>\n<!-- begin block youtube -->\n<tr>\n")
        + body + QStringLiteral("</tr>\n<!-- end block youtube -->\n</table></body></html>\n");

    // Names and values are made before the clock starts: fill_ms is the engine's share.
    QStringList names;
    for (int v = 0; v < kVars; ++v)
        names.append(VarName(v));
    QStringList values;
    // values is flat: instance i, variable v sits at i * kVars + v, so instance 3's YT_VAR2 is
    // values[32], "value 3/2". The fill and the reference both walk it with one running index k.
    for (int i = 0; i < kInstances; ++i)
        for (int v = 0; v < kVars; ++v)
            values.append(VarValue(i, v));
    const QString block = QStringLiteral("youtube");

    TYewTpl tpl;
    tpl.LoadTplFromString(tplText);
    // Timed once only: the fill changes tpl, and render_ms and the comparison below use the page
    // it leaves.
    const double fillMs = BestOfMs(1, [&] {
        tpl.SetVar(QStringLiteral("SC_KEY"), QStringLiteral("keyword"));
        qsizetype k = 0;
        for (int i = 0; i < kInstances; ++i) {
            tpl.BeginBlock(block);
            for (int v = 0; v < kVars; ++v)
                tpl.SetVar(names[v], values[k++]);
            tpl.EndBlock(block);
        }
    });
    const double renderMs = BestOfMs(5, [&] { tpl.MakeHtml(); });

    // Reference: the same page built by appending its pieces directly.
    QString reference;
    // The exact text the engine must produce for this template, including its \r\n line breaks;
    // any difference fails the bench below.
    const double concatMs = BestOfMs(5, [&] {
        QString out;
        out += QStringLiteral("<html><body>keyword<table>\r\n");
        qsizetype k = 0;
        for (int i = 0; i < kInstances; ++i) {
            out += QStringLiteral("\r\n<tr>\r\n");
            for (int v = 0; v < kVars; ++v) {
                out += QStringLiteral("<td class=\"c");
                out += QString::number(v);
                out += QStringLiteral("\">");
                out += values[k++];
                out += QStringLiteral("</td>\r\n");
            }
            out += QStringLiteral("</tr>\r\n");
        }
        out += QStringLiteral("\r\n</table></body></html>\r\n");
        // Moved out so the text outlives the timed lambda for the comparison; every run overwrites
        // it with the same text.
        reference = std::move(out);
    });
    if (tpl.Html() != reference) {
        std::fprintf(stderr, "template: rendered page differs from the reference\n");
        return 1;
    }
    Report("instances", kInstances);
    Report("html_chars", double(tpl.Html().size()));
    Report("fill_ms", fillMs);
    Report("render_ms", renderMs);
    Report("concat_ms", concatMs);
    Report("ratio_render_vs_concat", renderMs / concatMs);
    return 0;
}

QByteArray MakeLanFile(qsizetype targetBytes)
{
    QByteArray bytes("[Info]\nLanguage=Bench\nTranslator=Bench\nVersion=1\n\n");
    int form = 0;
    // Whole sections of up to 200 controls, two lines each, are added until the size is reached;
    // the last section may stop early, and its comment line still follows, so the result runs
    // slightly past targetBytes.
    while (bytes.size() < targetBytes) {
        bytes += "[TfrmBench" + QByteArray::number(form++) + "]\n";
        for (int i = 0; i < 200 && bytes.size() < targetBytes; ++i) {
            bytes += "  cmpControl" + QByteArray::number(i) + ".Caption = Caption number "
                + QByteArray::number(i) + " of the form<BR>second line\n";
            bytes += "cmpControl" + QByteArray::number(i) + ".Hint=Hint text "
                + QByteArray::number(i) + "\n";
        }
        bytes += "; a comment line\n\n";
    }
    return bytes;
}

int RunLan(const QStringList &)
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "lan: no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(QStringLiteral("bench.lan"));
    const QByteArray bytes = MakeLanFile(1024 * 1024);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "lan: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    bool ok = true;
    const double readMs = BestOfMs(5, [&] {
        // A fresh object for each run, so every timed load starts empty; ok stays false once any
        // load has failed.
        TCLMultiLangLan lan;
        ok = ok && lan.LoadFromFile(path);
    });
    TCLMultiLangLan lan;
    lan.LoadFromFile(path);
    QString value;
    // Lower-case section and property names are looked up against the file's TfrmBench3 and
    // Caption; i % 200 cycles through controls 0 to 199, all present in form 3, and a false return
    // from GetProp fails the bench.
    const double lookupMs = BestOfMs(5, [&] {
        for (int i = 0; i < 10000; ++i)
            ok = ok && lan.GetProp(QStringLiteral("tfrmbench3"), QStringLiteral("cmpControl%1").arg(i % 200),
                                   QStringLiteral("caption"), value);
    });
    qsizetype lines = 0;
    // The reference: the file read and cut into lines with no parsing. If it cannot be opened,
    // lines stays 0 and the bench reports a failure.
    const double splitMs = BestOfMs(5, [&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return;
        lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).size();
    });
    if (!ok || lines == 0) {
        std::fprintf(stderr, "lan: reading failed\n");
        return 1;
    }
    Report("file_bytes", double(bytes.size()));
    Report("lines", double(lines));
    Report("read_ms", readMs);
    Report("lookup_10000_ms", lookupMs);
    Report("split_ms", splitMs);
    Report("ratio_read_vs_split", readMs / splitMs);
    return 0;
}

// Two namespace-scope objects tie the commands template and lan to their run functions and usage
// texts.
const BenchCommand templateCmd("template", "template: render 10,000 block instances of 10 values",
                               RunTemplate);
const BenchCommand lanCmd("lan", "lan: read a 1 MB language file", RunLan);

} // namespace

} // namespace velmaro::bench
