#pragma once

#include "core/common/NameValueList.h"

#include <QString>

#include <cstdint>

namespace velmaro {

// What a page link asks for. 3 is reserved and never produced.
enum EURLACTION : std::uint8_t {
    UA_NONE = 0,
    UA_PLAY = 1,
    UA_DOWNLOAD = 2,
    UA_FLIPPAGE = 4,
    UA_SEARCH = 5,
};

// One song of the video site together with what the user wants done with it. Copied by value;
// once queued it travels as the task's comment list.
struct TUrlInfo {
    EURLACTION Action = UA_NONE;
    QString Id;
    QString SC_Key;
    QString Title;
    int Long = 0;
    QString SavePath;
    int Page = 0;
    QString ConvertType;
    QString Popularity;
    int PId = 0;
    QString TempPath;
    QString Artist;
    QString Album;
    int Bitrate = 0;
    QString Thumb; // the video's picture (an http(s) address), the song's cover; may be empty

    bool operator==(const TUrlInfo &other) const = default;
};

// Writes the record into a task comment field by field, in the fixed order; empty text fields
// leave no line, integers always do.
void WriteUrlInfoToComment(const TUrlInfo &info, TNameValueList &comment);
TNameValueList UrlInfoToComment(const TUrlInfo &info);

// Reads a comment back by name (without case); missing numbers read as 0.
TUrlInfo UrlInfoFromComment(const TNameValueList &comment);

// A number from a comment, or iDefault when the name is missing or not a number.
int CommentInt(const TNameValueList &comment, const QString &strName, int iDefault);

} // namespace velmaro
