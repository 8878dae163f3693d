/*
 * GoogleTest printers for QString, QByteArray and QStringList, quoting values so failures show
 * readable text.
 */
#pragma once

// GoogleTest printers for Qt types, so failed expectations show readable values.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// PrintTo sits in Qt's namespace so argument-dependent lookup finds it.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray &b, std::ostream *os) { *os << "b\"" << b.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < l.size(); ++i)
        *os << (i ? ", " : "") << '"' << l.at(i).toStdString() << '"';
    *os << ']';
}
QT_END_NAMESPACE
