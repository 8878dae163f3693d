#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include <functional>

class QWebEnginePage;
class QWebEngineProfile;

namespace velmaro {

// Serves the program's own pages from a scheme of its own, "zpage://app/": the pages the
// program renders (kept here, one per browser, under an address of their own) and the files of
// the program folder's res/ the pages use (scripts, style sheets, pictures). An origin of its
// own reads no local file; pages are not held to the engine's limit on HTML texts and need no
// temporary file. Pages come with their security policy already in them; res/ pages themselves
// are not served, only through Publish, so none goes out without one.
class TPageSchemeHandler : public QWebEngineUrlSchemeHandler {
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    // The profile's handler, installed on first use.
    static TPageSchemeHandler &On(QWebEngineProfile *profile);

    // The page colours of the current skin, as the style sheet "skin.css" every page links.
    using TStyleSource = std::function<QByteArray()>;

    // owner's program folder (ends in "/") is where res/ files come from while it lives; the
    // latest owner still alive counts (windows of tests come and go in one process). So does
    // style for "skin.css"; without one the pages get the built-in colours.
    void Attach(QObject *owner, const QString &strProgramFolder, TStyleSource style = {});

    // Gives a page of ours shown in page the colours of another skin (its "skin.css"
    // variables, as PageSkinVariables makes them) where it is: the page is not loaded again.
    // Pages of a site are left alone.
    static void ReapplySkin(QWebEnginePage *page, const QList<std::pair<QString, QString>> &variables);

    // Keeps html as the page of slot (replacing the slot's previous page) and gives its
    // address; its link to "skin.css" becomes the current skin's colours. query, when given, is
    // added to the address (the welcome page reads its news address from it).
    QUrl Publish(const QString &strSlot, const QByteArray &html, const QString &strQuery = QString());

    // The address of a file under the program folder's res/ ("res/result.js").
    static QUrl FileUrl(const QString &strRelativePath);
    static bool IsPageUrl(const QUrl &url);

    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QString ProgramFolder() const;
    QByteArray SkinStyleSheet() const;
    void ServeFile(QWebEngineUrlRequestJob *job, const QString &strPath) const;

    struct TOwner {
        QPointer<QObject> Object;
        QString Folder;
        TStyleSource Style;
    };
    QList<TOwner> FOwners;
    struct TPage {
        quint64 Serial = 0;
        QByteArray Html;
    };
    QHash<QString, TPage> FPages;  // by slot
    quint64 FSerial = 0;
};

} // namespace velmaro
