/*
 * Builds a multipart/form-data body and its Content-Type header from "name=value" strings. The
 * plain fields come first, and then one part per file, whose content is read whole into memory.
 * FPostData and FHeaders are set only once every file has been opened and read. On a failure they
 * keep their earlier contents, and the error text goes to strError when one is given.
 */
#include "core/net/FilePostGen.h"

#include "core/common/StringUtils.h"

#include <QFile>
#include <QFileInfo>

namespace velmaro {

namespace {

// The content type line for a file, chosen by its extension; empty for any other kind.
QByteArray ContentTypeFor(const QString &strPath)
{
    // Matching is done on the upper-cased suffix, so "a.Jpeg" gets the JPEG line; "a.gif" gets no
    // Content-Type line at all.
    const QString ext = QFileInfo(strPath).suffix().toUpper();
    if (ext == u"JPG" || ext == u"JPEG")
        return QByteArrayLiteral("Content-Type: image/pjpeg");
    if (ext == u"PNG")
        return QByteArrayLiteral("Content-Type: image/x-png");
    if (ext == u"PDF")
        return QByteArrayLiteral("Content-Type: application/pdf");
    if (ext == u"HTML")
        return QByteArrayLiteral("Content-Type: text/html");
    return {};
}

} // namespace

void SplitNameValueLine(const QString &strLine, QString &strName, QString &strValue)
{
    const qsizetype eq = strLine.indexOf(u'=');
    // "a=b=c" gives name "a" and value "b=c"; "flag" gives name "flag" and an empty value.
    strName = eq < 0 ? strLine : strLine.left(eq);
    strValue = eq < 0 ? QString() : strLine.mid(eq + 1);
}

QString TFilePostGen::Boundary()
{
    // The same string is returned on every call, so the separator lines and FHeaders always agree.
    return QStringLiteral("---------------------------989989989");
}

bool TFilePostGen::Make(const QStringList &slValues, const QStringList &slFiles, QString *strError)
{
    static const QByteArray crlf("\r\n");
    const QByteArray boundaryLine = "--" + Boundary().toUtf8() + crlf;
    QByteArray body;
    QString name;
    QString value;
    for (const QString &line : slValues) {
        SplitNameValueLine(line, name, value);
        body += boundaryLine;
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"" + crlf;
        body += crlf;
        // Plain values pass through FormEncode; field names and file paths go in as UTF-8
        // unchanged.
        body += FormEncode(value).toUtf8() + crlf;
    }
    for (const QString &line : slFiles) {
        SplitNameValueLine(line, name, value);
        body += boundaryLine;
        body += "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"; filename=\""
            + value.toUtf8() + "\"" + crlf;
        // An empty path gives a part with an empty body, and no file is opened.
        if (value.isEmpty()) {
            body += "Content-Transfer-Encoding: binary" + crlf;
            body += crlf;
            body += crlf;
            continue;
        }
        // The value is both the filename sent in the header and the path read from disk.
        QFile file(value);
        if (!file.open(QIODevice::ReadOnly)) {
            if (strError)
                *strError = file.errorString();
            return false;
        }
        const QByteArray type = ContentTypeFor(value);
        if (!type.isEmpty())
            body += type + crlf;
        body += crlf;
        const QByteArray content = file.readAll();
        if (file.error() != QFileDevice::NoError) {
            if (strError)
                *strError = file.errorString();
            return false;
        }
        body += content + crlf;
    }
    body += "--" + Boundary().toUtf8() + "--" + crlf;
    body += '\0'; // a terminating zero character follows the closing line
    // This is reached only after every part has succeeded.
    FPostData = body;
    FHeaders = QStringLiteral("Content-Type: multipart/form-data; boundary=") + Boundary();
    return true;
}

} // namespace velmaro
