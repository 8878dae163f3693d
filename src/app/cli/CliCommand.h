#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// Sub-commands of velmaro-cli register themselves with a static CliCommand object in their
// own source file, so adding a command never touches the dispatcher.
namespace velmaro::cli {

// Receives the words after the command name ("-d" already removed); returns the exit code.
using CliHandler = std::function<int(const QStringList &args)>;

struct CliCommand {
    CliCommand(const char *name, const char *usage, CliHandler handler);
};

// Text helpers for commands: UTF-8 to standard output / standard error.
void Out(const QString &strText);   // adds a line end
void Err(const QString &strText);   // adds a line end
// One field of a tab-separated line: tabs, line ends and other control characters inside it
// are written as escapes ("\t", "\n", "\x1b"), so the line keeps its shape.
QString Field(const QString &strText);

// Takes "--name value" out of args; returns whether it was there.
bool TakeOption(QStringList &args, const QString &strName, QString &strValue);

} // namespace velmaro::cli
