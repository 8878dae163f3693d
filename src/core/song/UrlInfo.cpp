/*
 * Turns a TUrlInfo into a name-value comment list and back, one named entry per field. Integer
 * fields are written as decimal text and read back through CommentInt with a default of 0. Text
 * fields are copied as they are. The action number is checked against the known actions on the way
 * back.
 */
#include "core/song/UrlInfo.h"

#include "core/common/StringUtils.h"

namespace velmaro {

void WriteUrlInfoToComment(const TUrlInfo &info, TNameValueList &comment)
{
    // The enum is stored as its number; UrlInfoFromComment accepts it back only when it is one of
    // the four actions listed there.
    comment.SetValue(QStringLiteral("Action"), QString::number(int(info.Action)));
    comment.SetValue(QStringLiteral("Id"), info.Id);
    comment.SetValue(QStringLiteral("SC_Key"), info.SC_Key);
    comment.SetValue(QStringLiteral("Title"), info.Title);
    comment.SetValue(QStringLiteral("Long"), QString::number(info.Long));
    comment.SetValue(QStringLiteral("SavePath"), info.SavePath);
    comment.SetValue(QStringLiteral("Page"), QString::number(info.Page));
    comment.SetValue(QStringLiteral("ConvertType"), info.ConvertType);
    comment.SetValue(QStringLiteral("Popularity"), info.Popularity);
    comment.SetValue(QStringLiteral("PId"), QString::number(info.PId));
    comment.SetValue(QStringLiteral("TempPath"), info.TempPath);
    comment.SetValue(QStringLiteral("Artist"), info.Artist);
    comment.SetValue(QStringLiteral("Album"), info.Album);
    comment.SetValue(QStringLiteral("Bitrate"), QString::number(info.Bitrate));
    comment.SetValue(QStringLiteral("Thumb"), info.Thumb);
}

TNameValueList UrlInfoToComment(const TUrlInfo &info)
{
    TNameValueList comment;
    WriteUrlInfoToComment(info, comment);
    return comment;
}

int CommentInt(const TNameValueList &comment, const QString &strName, int iDefault)
{
    // iDefault is passed on to SafeStrToInt, which decides what text that does not parse gives.
    return SafeStrToInt(comment.Value(strName), iDefault);
}

TUrlInfo UrlInfoFromComment(const TNameValueList &comment)
{
    TUrlInfo info;
    const int action = CommentInt(comment, QStringLiteral("Action"), 0);
    // Only these four values are cast back to the enum. Any other number becomes UA_NONE, so the
    // field never holds a value outside the enum: "3" or "9" reads as UA_NONE.
    switch (action) {
    case UA_PLAY: case UA_DOWNLOAD: case UA_FLIPPAGE: case UA_SEARCH:
        info.Action = EURLACTION(action);
        break;
    default:
        info.Action = UA_NONE;
        break;
    }
    info.Id = comment.Value(QStringLiteral("Id"));
    info.SC_Key = comment.Value(QStringLiteral("SC_Key"));
    info.Title = comment.Value(QStringLiteral("Title"));
    // The default of 0 for each number matches the field's own default in TUrlInfo.
    info.Long = CommentInt(comment, QStringLiteral("Long"), 0);
    info.SavePath = comment.Value(QStringLiteral("SavePath"));
    info.Page = CommentInt(comment, QStringLiteral("Page"), 0);
    info.ConvertType = comment.Value(QStringLiteral("ConvertType"));
    info.Popularity = comment.Value(QStringLiteral("Popularity"));
    info.PId = CommentInt(comment, QStringLiteral("PId"), 0);
    info.TempPath = comment.Value(QStringLiteral("TempPath"));
    info.Artist = comment.Value(QStringLiteral("Artist"));
    info.Album = comment.Value(QStringLiteral("Album"));
    info.Bitrate = CommentInt(comment, QStringLiteral("Bitrate"), 0);
    info.Thumb = comment.Value(QStringLiteral("Thumb"));
    return info;
}

} // namespace velmaro
