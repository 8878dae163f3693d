#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Builds a multipart/form-data request body from name=value lines and files to upload.
namespace velmaro {

class TFilePostGen {
public:
    // The fixed boundary between the parts.
    static QString Boundary();

    // Fills FPostData and FHeaders. slValues: "name=value" lines, each value form-encoded
    // inside its part; slFiles: "field=local path" lines, each file's bytes sent as they are
    // (an empty path sends an empty binary part). False, with the reason in strError and both
    // fields unchanged, when a file cannot be read.
    bool Make(const QStringList &slValues, const QStringList &slFiles, QString *strError = nullptr);

    QByteArray FPostData; // the body
    QString FHeaders;     // "Content-Type: multipart/form-data; boundary=..."
};

// "name=value" split at the first "="; a line without one is all name.
void SplitNameValueLine(const QString &strLine, QString &strName, QString &strValue);

} // namespace velmaro
