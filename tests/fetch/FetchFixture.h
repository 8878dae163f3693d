/*
 * Builds a folder of fixture files once per test suite under the isolated root, then starts two
 * servers: Python's http.server over that folder and the misbehaving server. The servers, the
 * folder path and the random binary content live in function-local statics. Every test of a suite
 * and the static helpers therefore share one instance, set up before the first test and reset
 * after the last. The fixtures are UTF-8, Latin-1 and UTF-16 text, a nested HTML page, an empty
 * file and 40000 random bytes. WriteFile, ReadFile, Pattern and TempLeftovers let tests compare
 * served or saved bytes and find temporary files left behind.
 */
#pragma once

// Servers and files shared by the fetch suites: Python's http.server over a folder of
// fixtures and our misbehaving server, started once per suite.
#include "EventWait.h"
#include "HttpTestServers.h"
#include "QtPrinters.h"
#include "TestEnv.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

namespace velmaro::test {

class FetchFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        FilesDir() = QDir(IsolatedRoot()).filePath(QStringLiteral("served"));
        QDir().mkpath(FilesDir() + QStringLiteral("/dir"));
        WriteFile(FilesDir() + QStringLiteral("/utf8.txt"), QStringLiteral("Grüße, 音楽").toUtf8());
        WriteFile(FilesDir() + QStringLiteral("/latin.txt"), QByteArray("caf\xe9"));
        QByteArray utf16;
        for (const QChar ch : QStringLiteral("Hé♪"))
            utf16 += char(ch.unicode() & 0xFF), utf16 += char(ch.unicode() >> 8);
        // The trailing 'X' adds one byte that forms no complete UTF-16 unit.
        WriteFile(FilesDir() + QStringLiteral("/utf16.txt"), utf16 + 'X'); // odd last byte
        WriteFile(FilesDir() + QStringLiteral("/dir/page.html"), "<p>query kept</p>");
        WriteFile(FilesDir() + QStringLiteral("/empty.txt"), QByteArray());
        Binary() = QByteArray(40000, Qt::Uninitialized);
        // A fixed seed means binary.bin holds the same bytes on every run.
        QRandomGenerator gen(42);
        for (char &c : Binary())
            c = char(gen.bounded(256));
        WriteFile(FilesDir() + QStringLiteral("/binary.bin"), Binary());

        Python() = std::make_unique<TPythonFileServer>();
        ASSERT_TRUE(Python()->Start(FilesDir()));
        Ours() = std::make_unique<TMisbehavingServer>();
        ASSERT_TRUE(Ours()->Start());
    }

    static void TearDownTestSuite()
    {
        Python().reset();
        Ours().reset();
    }

    static void WriteFile(const QString &strPath, const QByteArray &bytes)
    {
        QFile file(strPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // An ASSERT in a void helper returns only from WriteFile; the suite setup carries on after
        // a failed write.
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    static QByteArray ReadFile(const QString &strPath)
    {
        QFile file(strPath);
        // An unreadable file gives an empty array, the same as the empty fixture would.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Leftover temporary files of file fetches in the temporary folder.
    static QStringList TempLeftovers()
    {
        // Only names matching sg*.tmp directly in the system temporary folder count.
        return QDir(QDir::tempPath()).entryList({QStringLiteral("sg*.tmp")}, QDir::Files);
    }

    // The misbehaving server's byte pattern.
    static QByteArray Pattern(int iSize)
    {
        QByteArray out(iSize, Qt::Uninitialized);
        // Byte i is i mod 256, so a 300-byte pattern runs 0 to 255 and then 0 to 43.
        for (int i = 0; i < iSize; ++i)
            out[i] = char(i % 256);
        return out;
    }

    static QString PyUrl(const char *path) { return Python()->BaseUrl() + QString::fromUtf8(path); }
    static QString OurUrl(const char *path) { return Ours()->BaseUrl() + QString::fromUtf8(path); }

    static QString &FilesDir()
    {
        static QString dir;
        return dir;
    }
    static QByteArray &Binary()
    {
        static QByteArray bytes;
        return bytes;
    }
    static std::unique_ptr<TPythonFileServer> &Python()
    {
        static std::unique_ptr<TPythonFileServer> server;
        return server;
    }
    static std::unique_ptr<TMisbehavingServer> &Ours()
    {
        static std::unique_ptr<TMisbehavingServer> server;
        return server;
    }
};

} // namespace velmaro::test
