/*
 * Converts fault modes between their text form and TFault. Parse trims and lowercases the text,
 * matches the plain words first and then the prefixes that may carry a "-N" number, and checks
 * each number's range. Name writes a fault back in its numbered form, so "error" comes back as
 * "status-500" and "slow" as "slow-16384". IsTransport separates the kinds that the connection
 * carries out from those that the pages carry out.
 */
#include "SiteFault.h"

namespace velmaro::site {

TFault TFault::Parse(const QString &strText, bool *pOk)
{
    const QString t = strText.trimmed().toLower();
    TFault f;
    bool ok = true;
    // Reads the number after the prefix and its separator. The bare prefix gives the fallback,
    // "slow-250" gives 250, and text that is not a number, or a negative one, clears ok.
    auto number = [&](const QString &prefix, int fallback) {
        if (t == prefix)
            return fallback;
        bool good = false;
        const int n = t.mid(prefix.size() + 1).toInt(&good);
        ok = good && n >= 0;
        return n;
    };
    if (t.isEmpty() || t == u"none") {
        f.FKind = EFaultKind::KNone;
    } else if (t == u"drop") {
        f.FKind = EFaultKind::KDrop;
    } else if (t == u"length-long") {
        f.FKind = EFaultKind::KLengthLong;
    } else if (t == u"length-none") {
        f.FKind = EFaultKind::KLengthNone;
    } else if (t == u"stall") {
        f.FKind = EFaultKind::KStall;
    } else if (t == u"big") {
        f.FKind = EFaultKind::KBig;
    } else if (t == u"error") {
        f.FKind = EFaultKind::KStatus;
        f.FValue = 500;
    } else if (t.startsWith(u"slow")) {
        f.FKind = EFaultKind::KSlow;
        f.FValue = number(QStringLiteral("slow"), 16384);
        // The rate must be positive, so "slow-0" fails the whole parse.
        ok = ok && f.FValue > 0;
    } else if (t.startsWith(u"status-")) {
        f.FKind = EFaultKind::KStatus;
        f.FValue = number(QStringLiteral("status"), 500);
        // Only codes from 100 to 599 are accepted, so "status-700" fails.
        ok = ok && f.FValue >= 100 && f.FValue <= 599;
    } else if (t == u"redirect-loop") {
        f.FKind = EFaultKind::KRedirect;
        f.FValue = -1;
    } else if (t.startsWith(u"redirect")) {
        f.FKind = EFaultKind::KRedirect;
        f.FValue = number(QStringLiteral("redirect"), 3);
        if (f.FValue == 0)
            f.FKind = EFaultKind::KNone; // the end of a chain
    } else {
        ok = false;
    }
    // Any failure yields the default fault (KNone, 0) together with false, so a caller that
    // ignores pOk gets no misbehaviour.
    if (!ok)
        f = TFault();
    if (pOk)
        *pOk = ok;
    return f;
}

QString TFault::Name() const
{
    switch (FKind) {
    case EFaultKind::KNone: return QStringLiteral("none");
    case EFaultKind::KDrop: return QStringLiteral("drop");
    case EFaultKind::KLengthLong: return QStringLiteral("length-long");
    case EFaultKind::KLengthNone: return QStringLiteral("length-none");
    case EFaultKind::KSlow: return QStringLiteral("slow-%1").arg(FValue);
    case EFaultKind::KStall: return QStringLiteral("stall");
    case EFaultKind::KStatus: return QStringLiteral("status-%1").arg(FValue);
    case EFaultKind::KRedirect:
        // A negative value is the endless chain that "redirect-loop" parses to.
        return FValue < 0 ? QStringLiteral("redirect-loop") : QStringLiteral("redirect-%1").arg(FValue);
    case EFaultKind::KBig: return QStringLiteral("big");
    }
    return {};
}

bool TFault::IsTransport() const
{
    // Status, redirect and big are not listed here, because the handler finishes them itself.
    return FKind == EFaultKind::KDrop || FKind == EFaultKind::KLengthLong || FKind == EFaultKind::KLengthNone
        || FKind == EFaultKind::KSlow || FKind == EFaultKind::KStall;
}

} // namespace velmaro::site
