/*
 * Wraps PCRE2's 8-bit API behind a private implementation that owns the compiled code, one
 * match-data block, a match context and an optional JIT stack. Compile() frees any earlier state
 * and then builds all of these. Matching reuses the same match data, which is why even a const
 * object serves one thread at a time. MatchAt() is the only call into pcre2_match; the helpers for
 * the first match, all matches and removal loop over it and advance with NextStart(), so each new
 * search starts on a character boundary and every loop ends.
 */
#include "core/common/Regex.h"

#include <pcre2.h>

namespace velmaro {

struct TRegex::TImpl {
    pcre2_code *Code = nullptr;
    pcre2_match_data *MatchData = nullptr;
    pcre2_match_context *MatchContext = nullptr;
    pcre2_jit_stack *JitStack = nullptr;
    QString Error;

    ~TImpl() { Reset(); }

    // Frees whatever exists and nulls every pointer, so it can run twice (from Compile() and later
    // from the destructor) without freeing anything twice.
    void Reset()
    {
        if (MatchData)
            pcre2_match_data_free(MatchData);
        if (MatchContext)
            pcre2_match_context_free(MatchContext);
        if (JitStack)
            pcre2_jit_stack_free(JitStack);
        if (Code)
            pcre2_code_free(Code);
        MatchData = nullptr;
        MatchContext = nullptr;
        JitStack = nullptr;
        Code = nullptr;
    }
};

TRegex::TRegex() : FImpl(std::make_unique<TImpl>()) {}

TRegex::TRegex(const QString &strPattern, int iOptions) : TRegex()
{
    Compile(strPattern, iOptions);
}

TRegex::~TRegex() = default;
TRegex::TRegex(TRegex &&other) noexcept = default;
TRegex &TRegex::operator=(TRegex &&other) noexcept = default;

bool TRegex::Compile(const QString &strPattern, int iOptions)
{
    // Dropping the earlier pattern first means a failed compile leaves the object invalid rather
    // than still matching the old pattern.
    FImpl->Reset();
    FImpl->Error.clear();
    uint32_t options = PCRE2_UTF;
    if (iOptions & KDotAll)
        options |= PCRE2_DOTALL;
    if (iOptions & KUngreedy)
        options |= PCRE2_UNGREEDY;
    if (iOptions & KCaseless)
        options |= PCRE2_CASELESS;

    pcre2_compile_context *compileContext = pcre2_compile_context_create(nullptr);
    if (!compileContext) {
        FImpl->Error = QStringLiteral("out of memory");
        return false;
    }
    pcre2_set_newline(compileContext, PCRE2_NEWLINE_ANY);
    const QByteArray pattern = strPattern.toUtf8();
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    FImpl->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.constData()),
                                PCRE2_SIZE(pattern.size()), options, &errorCode, &errorOffset,
                                compileContext);
    pcre2_compile_context_free(compileContext);
    // The offset counts bytes of the UTF-8 pattern, not QString characters, so non-ASCII text
    // before the fault gives a larger number than its character count.
    if (!FImpl->Code) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        FImpl->Error = QStringLiteral("%1 at offset %2")
                           .arg(QString::fromUtf8(reinterpret_cast<const char *>(buffer)))
                           .arg(qulonglong(errorOffset));
        return false;
    }
    // Match data sized from the pattern has one pair per group plus the whole match; with no
    // groups rc stays 1, so MatchAt() never reads a group-1 pair that is not there.
    FImpl->MatchData = pcre2_match_data_create_from_pattern(FImpl->Code, nullptr);
    FImpl->MatchContext = pcre2_match_context_create(nullptr);
    if (!FImpl->MatchData || !FImpl->MatchContext) {
        FImpl->Reset();
        FImpl->Error = QStringLiteral("out of memory");
        return false;
    }
    // JIT is only a speed-up: without it (or when it fails) the interpreter runs. Lazy
    // patterns over whole pages need more than the default 32 KiB JIT stack.
    if (pcre2_jit_compile(FImpl->Code, PCRE2_JIT_COMPLETE) == 0) {
        // The stack starts at 32 KiB and may grow to 4 MiB; if it cannot be created, no stack is
        // assigned and the library default stays in use.
        FImpl->JitStack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
        if (FImpl->JitStack)
            pcre2_jit_stack_assign(FImpl->MatchContext, nullptr, FImpl->JitStack);
    }
    return true;
}

bool TRegex::IsValid() const { return FImpl->Code != nullptr; }

QString TRegex::ErrorText() const { return FImpl->Error; }

int TRegex::CaptureCount() const
{
    if (!FImpl->Code)
        return 0;
    uint32_t count = 0;
    pcre2_pattern_info(FImpl->Code, PCRE2_INFO_CAPTURECOUNT, &count);
    return int(count);
}

bool TRegex::MatchAt(const QByteArray &baSubject, qsizetype iStart, TMatch &match,
                     bool bChecked) const
{
    // iStart equal to the subject size is allowed, so an empty match at the very end can still be
    // found.
    if (!FImpl->Code || iStart < 0 || iStart > baSubject.size())
        return false;
    const int rc = pcre2_match(FImpl->Code, reinterpret_cast<PCRE2_SPTR>(baSubject.constData()),
                               PCRE2_SIZE(baSubject.size()), PCRE2_SIZE(iStart),
                               bChecked ? PCRE2_NO_UTF_CHECK : 0,
                               FImpl->MatchData, FImpl->MatchContext);
    if (rc < 0)
        return false;   // no match, or a limit was hit: both mean nothing found here
    const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer(FImpl->MatchData);
    match.Start = qsizetype(ovector[0]);
    match.End = qsizetype(ovector[1]);
    // rc == 0 cannot happen (the match data is sized for the pattern); a group beyond rc or
    // marked unset reads as missing.
    if (rc >= 2 && ovector[2] != PCRE2_UNSET) {
        match.Group1Start = qsizetype(ovector[2]);
        match.Group1End = qsizetype(ovector[3]);
    } else {
        match.Group1Start = -1;
        match.Group1End = -1;
    }
    // \K can put the start after the end; keep the span well-formed.
    if (match.End < match.Start)
        match.End = match.Start;
    return true;
}

qsizetype TRegex::NextStart(const QByteArray &baSubject, const TMatch &match)
{
    // Example: an empty match at byte 0 of "é" (bytes C3 A9) gives 1, then the continuation byte
    // A9 is stepped over, so the next search starts at 2. An empty match at the end returns size +
    // 1, which the callers' loops take as done.
    if (match.End > match.Start)
        return match.End;
    qsizetype i = match.End + 1;
    // Step over the continuation bytes of one UTF-8 character.
    while (i < baSubject.size() && (uchar(baSubject.at(i)) & 0xC0) == 0x80)
        ++i;
    return i;
}

QString TRegex::Group1Text(const QByteArray &baSubject, const TMatch &match)
{
    if (match.Group1Start < 0 || match.Group1End < match.Group1Start)
        return QString();
    return QString::fromUtf8(baSubject.constData() + match.Group1Start,
                             match.Group1End - match.Group1Start);
}

std::optional<QString> TRegex::FirstGroup1Utf8(const QByteArray &baSubject, bool bChecked) const
{
    TMatch match;
    if (!MatchAt(baSubject, 0, match, bChecked))
        return std::nullopt;
    return Group1Text(baSubject, match);
}

std::optional<QString> TRegex::FirstGroup1(const QString &strText) const
{
    return FirstGroup1Utf8(strText.toUtf8(), true);
}

QList<QString> TRegex::AllGroup1Utf8(const QByteArray &baSubject, bool bChecked,
                                     qsizetype iMaxCount) const
{
    QList<QString> result;
    TMatch match;
    qsizetype start = 0;
    // Only the first search checks the UTF-8, unless bChecked says it was already done. Each later
    // search starts on a boundary from NextStart() in the same bytes and skips the check. A
    // negative iMaxCount means no limit; zero gives an empty list.
    while ((iMaxCount < 0 || result.size() < iMaxCount) && start <= baSubject.size() && MatchAt(baSubject, start, match, bChecked || start > 0)) {
        result.append(Group1Text(baSubject, match));
        start = NextStart(baSubject, match);
    }
    return result;
}

QList<QString> TRegex::AllGroup1(const QString &strText) const
{
    return AllGroup1Utf8(strText.toUtf8(), true);
}

QString TRegex::RemoveAll(const QString &strText) const
{
    if (!IsValid())
        return strText;
    // Text from a QString is valid UTF-8, so every match below runs unchecked.
    const QByteArray subject = strText.toUtf8();
    QByteArray out;
    out.reserve(subject.size());
    TMatch match;
    qsizetype start = 0;
    qsizetype copied = 0;
    while (start <= subject.size() && MatchAt(subject, start, match, true)) {
        // copied is the end of the last removed span; a match starting before it would overlap
        // text already dropped, so it is skipped. Example: removing \d+ from "a1b22c" copies "a",
        // then "b", then the tail "c".
        if (match.Start >= copied) {
            out.append(subject.constData() + copied, match.Start - copied);
            copied = match.End;
        }
        start = NextStart(subject, match);
    }
    out.append(subject.constData() + copied, subject.size() - copied);
    return QString::fromUtf8(out);
}

} // namespace velmaro
