#pragma once

#include <QString>

// Text that comes from a site we do not control (titles, artists, category and keyword names)
// is turned into plain text once, where it is cut out of a page or a reply. From then on it is
// only text: pages escape it where they insert it, file names and the terminal get it without
// characters that could change what it reads as. None keeps state; all may run on any thread.
namespace velmaro {

// A plain text longer than this is cut: no title of a real site comes near it, and a hostile
// page must not make every copy of a text huge.
inline constexpr qsizetype KMaxSiteTextLength = 1000;

// Characters that have no place in a name: NUL and the other C0 controls, DEL, the C1
// controls, the line and paragraph separators, and the bidirectional marks, embeddings,
// overrides and isolates (U+202E and its kin make a name read as another).
bool IsUnsafeTextChar(char32_t c);

// The text without unsafe characters. With bBlankForBreaks, tabs, line breaks and the line
// and paragraph separators become a blank (text that spans lines stays readable); every other
// unsafe character is removed.
QString RemoveUnsafeChars(const QString &strText, bool bBlankForBreaks);

// Markup tags dropped ("<b>", "</a>", "<img src=x onerror=...>", comments), and with them the
// content of script and style elements. A "<" that does not open a tag ("a < b", "<3") is
// text and stays.
QString StripTags(const QString &strText);

// Character references decoded once: the named references of HTML's Latin-1 and markup sets
// ("&amp;", "&lt;", "&eacute;", "&nbsp;" ...) and numeric ones ("&#39;", "&#x2F;"). A reference
// to NUL, a surrogate or beyond U+10FFFF gives U+FFFD; an unknown name stays as written.
QString DecodeHtmlEntities(const QString &strText);

// The plain text of a fragment of a site's page: tags dropped, references decoded once,
// unsafe characters removed, blanks folded into one and trimmed, cut to KMaxSiteTextLength.
// "Rock &amp; Roll" gives "Rock & Roll"; "Nice song <img src=x onerror=f()>" gives "Nice song".
QString PlainSiteText(const QString &strHtml);

// A text for a terminal line: every unsafe character written as an escape ("\x1b" for ESC,
// "\u202e" for a right-to-left override). With bKeepTabsAndBreaks the tabs and line feeds
// stay (they are the caller's own separators); otherwise they are written "\t" and "\n" too.
QString EscapeControlChars(const QString &strText, bool bKeepTabsAndBreaks);

} // namespace velmaro
