#pragma once

#include "HttpMessage.h"
#include "MediaCache.h"
#include "SiteCatalog.h"
#include "SiteFault.h"
#include "ThumbCache.h"

// Turns one request into one answer: routing, stream tokens, and the fault a request asks for.
namespace velmaro::site {

struct TSiteOptions {
    int FPerPage = 20;        // entries on a result page
    int FChartPerPage = 6;    // songs on a chart page
    int FHotCount = 100;   // the weekly chart of the hundred hottest songs
    bool FHighlight = false;  // mark matched words in result titles
    QString FSecret;          // stream tokens are made from it and the video id
    TFault FRunFault;         // misbehaviour for every request of this run ...
    QString FRunFaultPrefix;  // ... whose path is this or lies under it (empty: all)
    QString FMagicWord = QStringLiteral("velmaro-5c1e");
    int FUpdateResult = 0;
    QString FUpdateInfo;
    QString FUpdatePage;
    quint16 FPort = 0;        // for absolute addresses when a request has no Host header
    bool FNoRanges = false;   // media answers ignore Range and If-Range: always the whole file
    int FMediaRevision = 0;   // above 0, every song's stream is another clip (a changed file)
};

struct TSiteReply {
    THttpResponse FResponse;
    TFault FTransport; // what the connection must do wrong while sending
};

class TSiteHandler {
public:
    TSiteHandler(const TSiteCatalog &catalog, const TMediaCache &media, const TThumbCache &thumbs,
                 const TSiteOptions &options);

    TSiteReply Handle(THttpRequest request) const;
    QString Token(const QString &strId) const;
    const TSiteOptions &Options() const { return FOptions; }
    void SetPort(quint16 iPort) { FOptions.FPort = iPort; }

private:
    THttpResponse Route(const THttpRequest &request, bool bBig) const;
    THttpResponse Stream(const THttpRequest &request, const QString &strId, const QString &strToken) const;
    THttpResponse Media(const THttpRequest &request, const TMediaClip &clip) const;
    // The clip a song's stream sends in this run (FMediaRevision moves it on).
    const TMediaClip *StreamClip(const QString &strKey) const;
    THttpResponse Update(const THttpRequest &request) const;
    QString Base(const THttpRequest &request) const;

    const TSiteCatalog &FCatalog;
    const TMediaCache &FMedia;
    const TThumbCache &FThumbs;
    TSiteOptions FOptions;
};

} // namespace velmaro::site
