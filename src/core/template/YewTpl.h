#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <utility>
#include <vector>

namespace velmaro {

// Turns an HTML template and a set of named values into one page.
//
// Template syntax (tags are matched without regard to letter case):
//   {Name}                          a value; Name is a letter, then letters, digits, "_"
//   <!-- begin block Name -->       start of a repeated block
//   <!-- end block Name -->         end of the innermost open block (the name is not checked)
// Everything else is copied unchanged. The program fills values with SetVar and block
// instances with BeginBlock/EndBlock, then calls MakeHtml once. One object builds one page.
class TYewTpl {
public:
    // Blocks nest at most this deep, both when filling and when rendering. Deeper blocks of a
    // template render nothing; deeper fill calls are ignored until their EndBlock.
    static constexpr int KMaxBlockDepth = 10;

    TYewTpl() = default;

    // Reads the template (byte-order mark decides UTF-8/UTF-16, else UTF-8 with Latin-1
    // fallback). Returns false, leaving the template as it was, when the file cannot be read.
    bool LoadTpl(const QString &aFileName);
    // The same from a text in memory.
    void LoadTplFromString(const QString &strText);

    // Stores a value in the current block instance; "\'" in the value becomes "'".
    // The first value set under a name wins.
    void SetVar(const QString &inToken, const QString &inValue);
    // Opens the next instance of block inBlockToken inside the current instance.
    void BeginBlock(const QString &inBlockToken);
    // Closes the innermost open instance; the argument is not used.
    void EndBlock(const QString &aBlock = QString());

    // The value under instance path inCurBlock ("" for top level, "@row[0]" ...), or "".
    QString GetVar(const QString &inCurBlock, const QString &inToken) const;

    // Zero-based index of the last occurrence of FindStr in OrgStr, -1 when there is none.
    static qsizetype InStrRev(const QString &OrgStr, const QString &FindStr);

    void MakeHtml();
    const QString &Html() const { return m_sHTML; }

    // Path of the instance being filled (for callers that check their balance).
    const QString &CurrentBlock() const { return m_sCurBlock; }
    int BlockLevel() const { return m_aBlockLevel; }

private:
    // One block instance (or the top level) and the values set in it, in the order set.
    // Small instances are searched in order, which keeps a page's lookups in a few cache
    // lines; an instance with many values gets a hash index.
    struct TInstance {
        bool bBegun = false;
        std::vector<std::pair<QString, QString>> Values; // case-folded name, value
        QHash<QString, int> Index;                        // only once Values is large

        const QString *Find(const QString &strFoldedName) const;
        void AddFirst(QString strFoldedName, const QString &strValue);
    };

    int InstanceAt(const QString &strFoldedPath);
    const TInstance *FindInstance(const QString &strFoldedPath) const;

    QHash<QString, int> m_oIndex;        // folded path -> index in m_oVariables
    std::vector<TInstance> m_oVariables; // every instance and its values
    int m_iCurInstance = -1; // index of m_sCurBlock's instance, -1 until looked up
    QStringList m_sTplString;
    QString m_sCurBlock;
    int m_aBlockLevel = 0;
    QString m_sLastBlockName;
    std::array<int, KMaxBlockDepth + 1> m_aBlockIndex{};
    QString m_sHTML;
};

} // namespace velmaro
