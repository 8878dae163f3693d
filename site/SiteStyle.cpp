/*
 * Returns the one CSS style sheet that every page shares, as a single raw string literal.
 */
#include "SiteStyle.h"

namespace velmaro::site {

// The class selectors here must match the class names the page builders write. Renaming one side
// alone leaves those elements unstyled, with no error. The colours come from the custom properties
// in :root and are used through var(), so the palette changes in that one rule. box-sizing
// border-box makes fixed sizes such as the 120 by 68 thumbnail box include their padding and
// border. The font list ends in a generic sans-serif fallback and names a CJK family so that such
// titles render.
QString SiteStyleSheet()
{
    // The CSS delimiter lets the text hold quotes and parentheses freely; only a line containing
    // )CSS" would end it early. The literal begins with a newline.
    return QStringLiteral(R"CSS(
:root{--bg:#f6f7fb;--card:#fff;--ink:#1d2330;--muted:#6b7385;--accent:#e0402f;--line:#e4e7ef}
*{box-sizing:border-box}
body{margin:0;font:15px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","Noto Sans CJK JP",sans-serif;background:var(--bg);color:var(--ink)}
a{color:#2458d6;text-decoration:none}a:hover{text-decoration:underline}
header.masthead{display:flex;align-items:center;gap:16px;padding:12px 24px;background:var(--card);border-bottom:1px solid var(--line)}
header.masthead .logo{font-weight:800;font-size:20px;color:var(--accent);letter-spacing:-.5px}
header.masthead form{flex:1;display:flex;max-width:560px}
header.masthead input{flex:1;padding:8px 12px;border:1px solid var(--line);border-radius:20px 0 0 20px;font:inherit}
header.masthead button{padding:8px 16px;border:1px solid var(--line);border-left:0;border-radius:0 20px 20px 0;background:#f0f2f7;font:inherit}
main{max-width:960px;margin:0 auto;padding:20px 24px}
h1{font-size:22px;margin:0 0 12px}
.result-item{display:flex;gap:14px;padding:12px;margin:0 0 10px;background:var(--card);border:1px solid var(--line);border-radius:10px}
.ux-thumb{flex:none}
.thumb-box{display:flex;align-items:center;justify-content:center;width:120px;height:68px;border-radius:8px;color:#fff;font-size:28px}
.video-title{margin:0;font-size:16px}
.video-artist,.video-meta{margin:2px 0;color:var(--muted);font-size:13px}
.video-description{color:var(--muted);font-size:12px}
.search-pager{display:flex;flex-wrap:wrap;gap:6px;margin:18px 0}
.search-pager a,.search-pager span{padding:4px 10px;border:1px solid var(--line);border-radius:6px;background:var(--card)}
.search-pager .pager-current{background:var(--accent);color:#fff;border-color:var(--accent)}
.chart-list{list-style:none;padding:0;margin:0}
.chart-entry{display:flex;gap:10px;align-items:baseline;padding:10px 12px;margin:0 0 8px;background:var(--card);border:1px solid var(--line);border-radius:8px}
.chart-rank{font-weight:700;color:var(--accent);min-width:2em}
.chart-title{font-weight:600}.chart-artist{color:var(--muted)}
.hot-grid{display:grid;grid-template-columns:repeat(auto-fill,minmax(260px,1fr));gap:12px}
.hot-card{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:12px}
.hot-card .rank{float:right;color:var(--accent);font-weight:800}
.hot-card .title{font-weight:600;display:block}.hot-card .artist{color:var(--muted);font-size:13px}
.hot-card .actions{margin-top:8px;display:flex;gap:8px}
.btn{display:inline-block;padding:4px 12px;border-radius:14px;background:#eef2fb;font-size:13px}
.btn.primary{background:var(--accent);color:#fff}
.note{color:var(--muted);font-size:13px}
.card{background:var(--card);border:1px solid var(--line);border-radius:10px;padding:16px;margin:0 0 12px}
video{width:100%;max-height:360px;background:#000;border-radius:10px}
footer{color:var(--muted);font-size:12px;text-align:center;padding:20px}
)CSS");
}

} // namespace velmaro::site
