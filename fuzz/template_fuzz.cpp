// The page template engine on arbitrary templates and fill calls.
//
// Input: template text (UTF-8), a NUL byte, then fill commands, one byte each (and their
// arguments): begin block, end block, set value. The engine must never crash or hang, and
// must render twice alike. For well-formed templates (balanced tags, nesting within the
// limit) the page must equal the one from a straightforward reading of the rules: the
// recognising regular expression searched afresh from each scan position (PCRE2), and
// linear, first-match lookups in a name=value list.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "core/template/YewTpl.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using velmaro::TYewTpl;

namespace {

std::string Lower(std::string s)
{
    for (char &c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

// Fill calls kept as the value list the rules describe: "path&name" -> value and "path"
// -> "" for a begun instance, in the order set; names compared in lower case.
struct TReferenceFill {
    std::vector<std::pair<std::string, std::string>> Variables;
    std::string CurBlock;
    int Level = 0;
    std::string LastBlockName;
    int BlockIndex[TYewTpl::KMaxBlockDepth + 1] = {};

    const std::string *Find(const std::string &name) const
    {
        for (const auto &[n, v] : Variables)
            if (n == name)
                return &v;
        return nullptr;
    }
    void SetVar(const std::string &token, std::string value)
    {
        if (Level > TYewTpl::KMaxBlockDepth)
            return;
        for (size_t p = value.find("\\'"); p != std::string::npos; p = value.find("\\'", p + 1))
            value.replace(p, 2, "'");
        Variables.emplace_back(CurBlock + "&" + token, value);
    }
    void BeginBlock(const std::string &name)
    {
        if (Level >= TYewTpl::KMaxBlockDepth) {
            ++Level;
            return;
        }
        ++Level;
        const std::string key = CurBlock + "@" + name;
        if (LastBlockName.compare(0, key.size(), key) == 0)
            ++BlockIndex[Level];
        else
            BlockIndex[Level] = 0;
        LastBlockName = key;
        CurBlock = key + "[" + std::to_string(BlockIndex[Level]) + "]";
        Variables.emplace_back(CurBlock, std::string());
    }
    void EndBlock()
    {
        if (Level <= 0)
            return;
        if (Level > TYewTpl::KMaxBlockDepth) {
            --Level;
            return;
        }
        const size_t at = CurBlock.rfind('@');
        CurBlock.resize(at == std::string::npos ? 0 : at);
        --Level;
    }
};

pcre2_code *TagPattern()
{
    static pcre2_code *code = [] {
        int error = 0;
        PCRE2_SIZE offset = 0;
        const char *pattern = R"(\{([a-z]+[a-z0-9_]*)\}|<!-- begin block ([A-Za-z0-9_]+) -->|<!-- end block ([A-Za-z0-9_]+) -->)";
        return pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED,
                             PCRE2_CASELESS, &error, &offset, nullptr);
    }();
    return code;
}

// Renders by the rules; nullopt for a template that is not well-formed.
std::optional<std::string> ReferenceRender(const std::string &text, const TReferenceFill &fill)
{
    struct TLevel {
        size_t Pos;
        size_t EndPos;
        bool Output;
        int Counter;
        size_t PathLen;
    };
    pcre2_code *code = TagPattern();
    pcre2_match_data *md = pcre2_match_data_create_from_pattern(code, nullptr);
    std::string out;
    std::string path;
    std::vector<TLevel> levels{{0, 0, true, 0, 0}};
    std::optional<std::string> result;
    for (;;) {
        TLevel &lv = levels.back();
        const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                                   lv.Pos, 0, md, nullptr);
        if (rc < 0) {
            if (levels.size() == 1) {
                out += text.substr(lv.Pos);
                result = out;
            }
            break; // an open block at the end: not well-formed
        }
        const PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
        const size_t start = ov[0];
        const size_t end = ov[1];
        const std::string before = text.substr(lv.Pos, start - lv.Pos);
        auto group = [&](int g) {
            return g < rc && ov[2 * g] != PCRE2_UNSET
                ? std::optional<std::string>(Lower(text.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g])))
                : std::nullopt;
        };
        if (const auto var = group(1)) {
            if (lv.Output) {
                out += before;
                if (const std::string *v = fill.Find(path + "&" + *var))
                    out += *v;
            }
            lv.Pos = end;
        } else if (const auto block = group(2)) {
            const int n = lv.Counter;
            if (lv.Output && n == 0)
                out += before;
            if (levels.size() > size_t(TYewTpl::KMaxBlockDepth))
                break; // deeper than the limit
            const size_t pathLen = path.size();
            path += "@" + *block + "[" + std::to_string(n) + "]";
            const bool exists = fill.Find(path) != nullptr;
            if (!exists && n > 0) {
                path.resize(pathLen);
                lv.Counter = 0;
                lv.Pos = lv.EndPos;
                continue;
            }
            levels.push_back({end, end, exists, 0, pathLen});
        } else {
            if (levels.size() == 1)
                break; // an end tag without a block
            if (lv.Output)
                out += before;
            TLevel &parent = levels[levels.size() - 2];
            ++parent.Counter;
            parent.EndPos = end;
            path.resize(lv.PathLen);
            levels.pop_back();
        }
    }
    pcre2_match_data_free(md);
    return result;
}

const char *const kNames[] = {"a", "b", "ab", "r", "A", "row_1"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const char *bytes = reinterpret_cast<const char *>(data);
    size_t split = 0;
    while (split < size && bytes[split] != 0)
        ++split;
    const QString tplText = QString::fromUtf8(bytes, qsizetype(split));

    TYewTpl tpl;
    tpl.LoadTplFromString(tplText);
    TReferenceFill ref;
    size_t i = split + 1;
    auto next = [&]() -> uint8_t { return i < size ? data[i++] : 0; };
    while (i < size) {
        const uint8_t op = next();
        const uint8_t pick = next();
        // Mostly a few names that templates share; sometimes one of many, so that an
        // instance can hold more values than a short list.
        const std::string name = pick < 160 ? std::string(kNames[pick % std::size(kNames)])
                                            : "v" + std::to_string(pick % 48);
        switch (op % 3) {
        case 0:
            tpl.BeginBlock(QString::fromStdString(name));
            ref.BeginBlock(Lower(name));
            break;
        case 1:
            tpl.EndBlock();
            ref.EndBlock();
            break;
        default: {
            const size_t len = next() % 8;
            std::string value;
            for (size_t k = 0; k < len && i < size; ++k)
                value += char(next() & 0x7f);
            tpl.SetVar(QString::fromStdString(name), QString::fromStdString(value));
            ref.SetVar(Lower(name), value);
            break;
        }
        }
    }

    tpl.MakeHtml();
    const QString first = tpl.Html();
    tpl.MakeHtml();
    if (tpl.Html() != first)
        std::abort();

    // The text the engine renders: the template's lines, each ended by CR LF.
    QString joined;
    {
        QString t = tplText;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        t.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        if (t.endsWith(QLatin1Char('\n')))
            t.chop(1);
        if (!tplText.isEmpty())
            joined = t.split(QLatin1Char('\n')).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    }
    const std::string text = joined.toStdString();
    if (const auto expected = ReferenceRender(text, ref)) {
        if (first.toStdString() != *expected)
            std::abort();
    }
    return 0;
}
