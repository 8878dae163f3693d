#pragma once

#include <QString>
#include <QStringList>

#include <utility>

namespace velmaro {

// The colours of the program's own pages (welcome, loading, result, category, keyword-list,
// message and player pages). A skin names them in a comment among the comments it starts
// with, beside its palette, so one file carries the whole look:
//   /* page
//   Background=#1b1f24
//   Text=#d7dde5
//   */
// A colour the skin leaves out (or writes in a form other than #rgb, #rgba, #rrggbb or
// #rrggbbaa) keeps the built-in one of the "Default" skin.
struct TPageColour {
    const char *Name;     // as a skin writes it ("Background")
    const char *Variable; // the CSS custom property the pages use ("--bg")
    const char *Default;  // the "Default" skin's value
};

// Every page colour, in the order the style sheet lists them.
const QList<TPageColour> &PageColours();

// The role=colour lines of the skin's "/* page" comment; empty when it has none.
QStringList SkinPageLines(const QString &strStyleSheet);

// A skin's value for a page colour (by its Name, without regard to case), else the built-in.
QString PageColourValue(const QString &strStyleSheet, const QString &strName);

// True for a colour the pages take as it is: "#" and 3, 4, 6 or 8 hexadecimal digits.
bool IsPageColourLiteral(const QString &strValue);

// The custom properties of the pages under a skin, as (name, value): every colour's
// variable, then "color-scheme" (dark or light, from the background) for the engine's own
// parts (scroll bars, form controls).
QList<std::pair<QString, QString>> PageSkinVariables(const QString &strStyleSheet);

// The style sheet the pages link as "skin.css": the colours as custom properties of :root,
// and the colour scheme (dark or light, from the background) for the engine's own parts
// (scroll bars, form controls).
QString PageSkinStyleSheet(const QString &strStyleSheet);

} // namespace velmaro
