// Language files from arbitrary bytes: reading must not crash or hang, lookups and section
// copies must work on whatever was read, and the canonical form must be stable: sorting the
// re-read canonical lines gives the same lines again.
#include "core/common/NameValueList.h"
#include "core/common/StringUtils.h"
#include "core/lang/CLMultiLangData.h"
#include "core/lang/CLMultiLangLan.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

using namespace velmaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = DecodeTextFile(bytes);

    TCLMultiLangLan lan;
    lan.LoadFromString(text);
    QString value;
    lan.GetProp(QStringLiteral("LibRes"), QStringLiteral("btnOk"), QStringLiteral("Caption"), value);
    lan.GetProp(QStringLiteral("f"), QString(), QStringLiteral("a"), value);
    TNameValueList section;
    lan.GetSectionStrings(QStringLiteral("f"), section);

    lan.SortData();
    const QStringList canonical = lan.Data();
    TCLMultiLangLan again;
    again.SetData(canonical);
    again.SortData();
    if (again.Data() != canonical)
        std::abort();

    // An entry written from the input is found again under its key in any case.
    const QString part = text.left(16);
    lan.SetProp(QStringLiteral("F"), QStringLiteral("c"), QStringLiteral("k"), part);
    QString back;
    if (!lan.GetProp(QStringLiteral("f"), QStringLiteral("C"), QStringLiteral("K"), back))
        std::abort();

    // The same text as the current language over the built-in one (kept parsed across runs).
    static TCLMultiLangData langData;
    langData.SetCurrentData(canonical);
    langData.AppName();
    langData.GetProp(QStringLiteral("LibRes"), QString(), QStringLiteral("TfrmCLUpdateForm.Caption"), value);
    TNameValueList skin;
    langData.GetSectionStrings(QStringLiteral("SkinRes"), skin);
    langData.ClearCurrentAllForm();
    return 0;
}
