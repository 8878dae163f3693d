#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

// A compiled Perl-compatible expression (PCRE2, 8-bit) matched against UTF-8 text.
// Always compiled in UTF mode with any line-end sequence counting as a line end; JIT is
// used when the library offers it. One object serves one thread at a time.
namespace velmaro {

class TRegex {
public:
    enum EOption {
        KNone = 0,
        KDotAll = 1,    // a dot also matches line ends
        KUngreedy = 2,  // quantifiers are lazy unless followed by "?"
        KCaseless = 4,
    };

    // Byte span of one match in the UTF-8 subject and of its group 1 (-1 when unset).
    struct TMatch {
        qsizetype Start = 0;
        qsizetype End = 0;
        qsizetype Group1Start = -1;
        qsizetype Group1End = -1;
    };

    TRegex();
    TRegex(const QString &strPattern, int iOptions);
    ~TRegex();
    TRegex(TRegex &&other) noexcept;
    TRegex &operator=(TRegex &&other) noexcept;
    TRegex(const TRegex &) = delete;
    TRegex &operator=(const TRegex &) = delete;

    // Compiles strPattern; on failure IsValid() is false and ErrorText() says why and where.
    bool Compile(const QString &strPattern, int iOptions);
    bool IsValid() const;
    QString ErrorText() const;
    // Number of capture groups of the compiled pattern (0 when not compiled).
    int CaptureCount() const;

    // The first match at or after byte iStart of a UTF-8 subject. The subject is checked
    // for valid UTF-8 (invalid text never matches) unless bChecked says an earlier call
    // already checked this very subject: successive matching over a large page checks it
    // once, not once per match. A match that hits the library's resource limits counts as
    // no match.
    bool MatchAt(const QByteArray &baSubject, qsizetype iStart, TMatch &match,
                 bool bChecked = false) const;

    // Group 1 of the first match in strText; nullopt when there is none (an unset group
    // gives an empty text). Texts given as QString need no UTF-8 check: their UTF-8 form is
    // always valid (Qt writes a lone surrogate as "?").
    std::optional<QString> FirstGroup1(const QString &strText) const;
    std::optional<QString> FirstGroup1Utf8(const QByteArray &baSubject, bool bChecked = false) const;

    // Group 1 of every successive match, in order (the first iMaxCount when that is not
    // negative).
    QList<QString> AllGroup1(const QString &strText) const;
    QList<QString> AllGroup1Utf8(const QByteArray &baSubject, bool bChecked = false,
                                 qsizetype iMaxCount = -1) const;

    // strText with every match replaced by an empty text.
    QString RemoveAll(const QString &strText) const;

    // Where the next search starts after a match: past its end, or one character further
    // when the match was empty (so successive matching always ends).
    static qsizetype NextStart(const QByteArray &baSubject, const TMatch &match);

    static QString Group1Text(const QByteArray &baSubject, const TMatch &match);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace velmaro
