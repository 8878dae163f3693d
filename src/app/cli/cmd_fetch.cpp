// velmaro-cli fetch: one request with the program's web fetch component, to look at what
// a server answers the program (and what the program sends).
#include "app/cli/CliCommand.h"

#include "core/net/SingleDownloader.h"
#include "core/net/FetchLimits.h"
#include "core/frame/CLSettings.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>

namespace velmaro::cli {

namespace {

// Collects every value of a repeated option in the order given, for example "--form a=1 --form
// b=2" gives a=1 then b=2. Each successful TakeOption removes the name and its value from args, so
// the loop ends once no such name is left. A name given last without a value is left in args, and
// the URL count check below then fails.
QStringList TakeAll(QStringList &args, const QString &strName)
{
    QStringList values;
    QString value;
    while (TakeOption(args, strName, value))
        values << value;
    return values;
}

// removeAll drops every copy of the flag, so a flag given twice is still true and none of its
// copies is later taken for the URL.
bool TakeFlag(QStringList &args, const QString &strName)
{
    return args.removeAll(strName) > 0;
}

// Works on a copy of the arguments: each option is removed as it is read, so only the URL should
// remain. Returns 2 for bad usage, 1 for a failed or unsent request and 0 once a result arrived.
int RunFetch(const QStringList &argsIn)
{
    QStringList args = argsIn;
    TSingleDownloader sd;
    // Fetch limits come from the settings store; each lookup goes through CLSettings().
    sd.SetLimits(FetchLimitsFrom([](const QString &strName) { return CLSettings().GetSettingString(strName); }));
    QString value;
    QString outFile;
    // Without --out (or with an empty value) the answer is printed as text rather than saved to a
    // file.
    TakeOption(args, QStringLiteral("--out"), outFile);
    // An unknown charset stops with 2 before any request is made.
    if (TakeOption(args, QStringLiteral("--charset"), value)) {
        if (value == u"ansi")
            sd.SetHttpCharset(KAnsi);
        else if (value == u"unicode")
            sd.SetHttpCharset(KUnicode);
        else if (value == u"utf8")
            sd.SetHttpCharset(KUTF8);
        else {
            Err(QStringLiteral("fetch: unknown charset \"%1\" (ansi, unicode or utf8)").arg(value));
            return 2;
        }
    }
    if (TakeOption(args, QStringLiteral("--accept"), value))
        sd.SetAcceptTypes(value);
    if (TakeOption(args, QStringLiteral("--agent"), value))
        sd.SetAgent(value);
    if (TakeOption(args, QStringLiteral("--referer"), value))
        sd.SetReferer(value);
    if (TakeOption(args, QStringLiteral("--user"), value))
        sd.SetUserName(value);
    if (TakeOption(args, QStringLiteral("--password"), value))
        sd.SetPassword(value);
    // Options with values are taken before the flags, so a flag written right after such an option
    // name is consumed as that option's value.
    const QStringList form = TakeAll(args, QStringLiteral("--form"));
    const QStringList uploads = TakeAll(args, QStringLiteral("--upload"));
    sd.SetBinaryData(TakeFlag(args, QStringLiteral("--binary")));
    sd.SetUseCache(TakeFlag(args, QStringLiteral("--cache")));
    const bool showProgress = TakeFlag(args, QStringLiteral("--progress"));
    if (TakeFlag(args, QStringLiteral("--log")))
        sd.SetOnLog([](const QString &line) { Err(line); }); // standard error is thread-safe
    // After every known option is removed, exactly one argument must be left: the URL. An unknown
    // option or a missing URL ends here.
    if (args.size() != 1) {
        Err(QStringLiteral("usage: velmaro-cli fetch URL [--out FILE] [--charset ansi|unicode|utf8] "
                           "[--form name=value]... [--upload field=path]... [--accept TYPE] "
                           "[--agent NAME] [--referer URL] [--user NAME --password WORD] "
                           "[--binary] [--cache] [--progress] [--log]"));
        return 2;
    }
    sd.SetURL(args.first());
    // With uploads, the form values travel along with the files in one SetUploadFiles call. Only
    // without uploads are form values posted on their own. A refused upload set stops with 1 and
    // the reason.
    if (!uploads.isEmpty()) {
        QString error;
        if (!sd.SetUploadFiles(form, uploads, &error)) {
            Err(QStringLiteral("fetch: %1").arg(error));
            return 1;
        }
    } else if (!form.isEmpty()) {
        sd.SetPostValues(form);
    }

    // Stays 1 unless a done handler runs, so an OnError ends the run with 1.
    int exitCode = 1;
    QEventLoop loop;
    QObject::connect(&sd, &TSingleDownloader::OnDoneString, &loop,
                     [&](QObject *, const QString &text) {
                         // The body goes to stdout as raw UTF-8, not through Out, so control
                         // characters are not escaped and no line end is added.
                         const QByteArray bytes = text.toUtf8();
                         std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
                         std::fflush(stdout);
                         exitCode = 0;
                         loop.quit();
                     });
    QObject::connect(&sd, &TSingleDownloader::OnDoneFile, &loop,
                     [&](QObject *, const QString &file, qint64 size) {
                         // In file mode stdout stays empty; the saved name and byte count go to
                         // standard error.
                         Err(QStringLiteral("%1: %2 bytes").arg(file).arg(size));
                         exitCode = 0;
                         loop.quit();
                     });
    QObject::connect(&sd, &TSingleDownloader::OnError, &loop, [&](QObject *) {
        Err(QStringLiteral("fetch: failed (HTTP status %1)").arg(sd.LastStatusCode()));
        loop.quit();
    });
    if (showProgress)
        QObject::connect(&sd, &TSingleDownloader::OnProgress, &loop,
                         [](QObject *, qint64 total, qint64 readed) {
                             // Progress lines read "received / total" on standard error, leaving
                             // stdout for the body.
                             Err(QStringLiteral("%1 / %2").arg(readed).arg(total));
                         });
    if (outFile.isEmpty()) {
        sd.GetString();
    } else {
        sd.SetFileName(outFile);
        sd.GetFile();
    }
    // Blocks until one of the done or error handlers quits the loop.
    loop.exec();
    return exitCode;
}

// Registers the command under "fetch" while static objects are constructed, before main runs.
CliCommand fetchCommand("fetch",
                        "fetch URL [--out FILE] [--charset ansi|unicode|utf8] [--form n=v]... "
                        "[--upload field=path]... [--accept TYPE] [--agent NAME] [--referer URL] "
                        "[--user NAME --password WORD] [--binary] [--cache] [--progress] [--log]  "
                        "one request of the web fetch component",
                        RunFetch);

} // namespace

} // namespace velmaro::cli
