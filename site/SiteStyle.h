#pragma once

#include <QString>

namespace velmaro::site {
// One style sheet for every page of the site, kept inline so pages need nothing else.
QString SiteStyleSheet();
} // namespace velmaro::site
