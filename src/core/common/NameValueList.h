#pragma once

#include <QString>
#include <QStringList>

namespace velmaro {

// A list of "name=value" lines, the form in which records travel between subsystems (service
// parameters, a task's comment, result lists, the update reply). Names compare without regard
// to case; a lookup gives the first line of a name; setting an empty value removes the line.
class TNameValueList {
public:
    TNameValueList() = default;
    explicit TNameValueList(const QStringList &lines) : FLines(lines) {}

    QStringList &Lines() { return FLines; }
    const QStringList &Lines() const { return FLines; }
    int Count() const { return int(FLines.size()); }
    void Clear() { FLines.clear(); }
    void Add(const QString &strLine) { FLines.append(strLine); }

    // Index of the first line whose name is strName (without case), or -1.
    int IndexOfName(const QString &strName) const;
    // Value of the first line named strName; empty when there is none.
    QString Value(const QString &strName) const;
    // Replaces the first line of that name, appends one, or (empty value) removes it.
    void SetValue(const QString &strName, const QString &strValue);
    // Name and value of line i ("" for a line without "=").
    QString Name(int i) const;
    QString ValueFromIndex(int i) const;

    // Every line followed by CR LF; reading splits at CR LF, LF or CR.
    QString Text() const;
    void SetText(const QString &strText);

    // The lines joined with ",": a line holding a blank, a comma, a double quote or a character
    // from 1 to 32 is quoted with inner quotes doubled; one empty line gives "\"\"".
    QString CommaText() const;
    void SetCommaText(const QString &strText);

    bool operator==(const TNameValueList &other) const = default;

private:
    QStringList FLines;
};

} // namespace velmaro
