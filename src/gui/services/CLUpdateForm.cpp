/*
 * Builds the update dialog's widgets in code and runs one check against the update service through
 * a TSingleDownloader. StartUpdate stores the start options, starts the fetch, then shows the
 * dialog modally, modelessly or not at all. The downloader's OnDoneString or OnError turns the
 * reply into a TUpdateShow choice. Show records FInfo and FURL, and ShowResult, queued on a
 * zero-delay timer, lays the panels out for that result. FUpdating stops a reply from being shown
 * after reject has abandoned the fetch, and the closing paths end in done, which stops the
 * countdown and emits OnClosed.
 */
#include "gui/services/CLUpdateForm.h"

#include "core/net/SingleDownloader.h"
#include "core/common/Trace.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace velmaro {

namespace {

const QString kTag = QStringLiteral("CLUpdate");
// The dialog's client size in pixels; KLogoHeight is also taken off the height when the compact
// layout grows back (325 - 65 = 260).
constexpr int KClientWidth = 373;
constexpr int KClientHeight = 325;
constexpr int KLogoHeight = 65;

// Each panel and button gets an object name equal to its member's name.
QWidget *Panel(const char *name, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QPushButton *Button(const char *name, QWidget *parent)
{
    auto *b = new QPushButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    // All buttons share one fixed 80x25 size.
    b->setFixedSize(80, 25);
    return b;
}

// Turns every "<BR>", in any case, into a line break: "New<br>version" becomes two lines. This is
// needed because the labels show plain text, not markup.
QString Lines(QString text)
{
    return text.replace(QStringLiteral("<BR>"), QStringLiteral("\n"), Qt::CaseInsensitive);
}

} // namespace

TfrmCLUpdateForm::TfrmCLUpdateForm(TCLEngine &engine, QWidget *parent) : TCLForm(engine, parent)
{
    setObjectName(QStringLiteral("frmCLUpdateForm"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    CreateControls();

    // Settings are read only after CreateControls, because they set the checkbox and the panels it
    // builds.
    TCLSettings &settings = FEngine.Settings();
    PlaceLogo(imgLogo, pnLogo, QStringLiteral("res/images/update.png"), KClientWidth, KClientHeight,
              KLogoHeight);
    // Until a result arrives, only pnOK shows, with its button disabled.
    pnOkCancel->hide();
    // With Update.NoAutoCheck set the checkbox is hidden, and SaveAutoCheck never writes its
    // value.
    cbAutoCheckUpdate->setVisible(!settings.GetSettingBool(QStringLiteral("Update.NoAutoCheck")));
    cbAutoCheckUpdate->setChecked(settings.GetSettingBool(QStringLiteral("Update.AutoCheck")));
    FDelaySeconds = UpdateDelaySeconds(settings.GetSettingInteger(QStringLiteral("Update.DelaySeconds")));
    FinishCreate();
}

TfrmCLUpdateForm::~TfrmCLUpdateForm() = default;

void TfrmCLUpdateForm::CreateControls()
{
    // Logo, info, the two button bars and the process bar are stacked with no margins; each layout
    // shows only some of them.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnLogo = Panel("pnLogo", this);
    pnLogo->setFixedHeight(KLogoHeight);
    auto *logoLayout = new QVBoxLayout(pnLogo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    imgLogo = new QLabel(pnLogo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setEnabled(false);
    logoLayout->addWidget(imgLogo);
    outer->addWidget(pnLogo);

    pnInfo = Panel("pnInfo", this);
    auto *info = new QVBoxLayout(pnInfo);
    info->setContentsMargins(8, 8, 12, 4);
    lbInfo = new QLabel(pnInfo);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reply text is shown literally, so any markup in it is never rendered.
    lbInfo->setTextFormat(Qt::PlainText);
    lbInfo->setMinimumHeight(120);
    // Stretch 1 gives the spare height to the message.
    info->addWidget(lbInfo, 1);
    lblTimer = new QLabel(pnInfo);
    lblTimer->setObjectName(QStringLiteral("lblTimer"));
    lblTimer->hide();
    info->addWidget(lblTimer);
    cbAutoCheckUpdate = new QCheckBox(pnInfo);
    cbAutoCheckUpdate->setObjectName(QStringLiteral("cbAutoCheckUpdate"));
    info->addWidget(cbAutoCheckUpdate);
    outer->addWidget(pnInfo, 1);

    pnOkCancel = Panel("pnOkCancel", this);
    pnOkCancel->setFixedHeight(40);
    auto *okCancel = new QHBoxLayout(pnOkCancel);
    okCancel->setContentsMargins(8, 0, 12, 0);
    okCancel->addStretch(1);
    btnOK = Button("btnOK", pnOkCancel);
    btnOK->setDefault(true);
    // Both OK buttons stay disabled until ShowResult enables them, so nothing can be accepted
    // while connecting.
    btnOK->setEnabled(false);
    btnCancel = Button("btnCancel", pnOkCancel);
    okCancel->addWidget(btnOK);
    okCancel->addWidget(btnCancel);
    outer->addWidget(pnOkCancel);

    pnOK = Panel("pnOK", this);
    pnOK->setFixedHeight(34);
    auto *ok = new QHBoxLayout(pnOK);
    ok->setContentsMargins(8, 0, 12, 0);
    ok->addStretch(1);
    btnOK2 = Button("btnOK2", pnOK);
    btnOK2->setEnabled(false);
    ok->addWidget(btnOK2);
    outer->addWidget(pnOK);

    pnProcess = new QFrame(this);
    pnProcess->setObjectName(QStringLiteral("pnProcess"));
    pnProcess->setFrameShape(QFrame::StyledPanel);
    pnProcess->setFixedHeight(51);
    auto *process = new QHBoxLayout(pnProcess);
    process->setContentsMargins(12, 0, 12, 0);
    lbProcess = new QLabel(pnProcess);
    lbProcess->setObjectName(QStringLiteral("lbProcess"));
    process->addWidget(lbProcess, 1);
    btnCancelProcess = Button("btnCancelProcess", pnProcess);
    process->addWidget(btnCancelProcess);
    pnProcess->hide();
    outer->addWidget(pnProcess);

    tmrTimer = new QTimer(this);
    tmrTimer->setObjectName(QStringLiteral("tmrTimer"));
    // The countdown label refreshes every 200 ms, but seconds are measured from the clock, not
    // counted in ticks.
    tmrTimer->setInterval(200);
    connect(tmrTimer, &QTimer::timeout, this, &TfrmCLUpdateForm::OnTimer);

    sdDownload = new TSingleDownloader(this);
    sdDownload->setObjectName(QStringLiteral("sdDownload"));
    sdDownload->SetAcceptTypes(QStringLiteral("*/*"));
    // The reply is fetched as text without the cache, so each check reaches the service.
    sdDownload->SetBinaryData(false);
    sdDownload->SetUseCache(false);
    sdDownload->SetWaitThread(false);
    sdDownload->SetHttpCharset(KAnsi);
    connect(sdDownload, &TSingleDownloader::OnDoneString, this,
            [this](QObject *, const QString &strResult) { OnDoneString(strResult); });
    connect(sdDownload, &TSingleDownloader::OnError, this, [this](QObject *) { OnError(); });

    // OK appears only beside a page: it saves the checkbox, opens the page and accepts.
    connect(btnOK, &QPushButton::clicked, this, [this] {
        SaveAutoCheck();
        if (!FURL.isEmpty())
            FEngine.ShowPageByURL(FURL);
        done(QDialog::Accepted);
    });
    // Shared by the single OK and the compact bar's cancel: it aborts a fetch still running, saves
    // the checkbox and rejects. The plain Cancel button does not save the checkbox.
    auto okTwo = [this] {
        sdDownload->Abort();
        SaveAutoCheck();
        done(QDialog::Rejected);
    };
    connect(btnOK2, &QPushButton::clicked, this, okTwo);
    connect(btnCancelProcess, &QPushButton::clicked, this, okTwo);
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
}

void TfrmCLUpdateForm::ApplyTexts()
{
    setWindowTitle(FEngine.GetLibString(QStringLiteral("TfrmCLUpdateForm.Caption")));
    const QString ok = FEngine.GetLibString(QStringLiteral("btnOk.Caption"));
    btnOK->setText(ok);
    btnOK2->setText(ok);
    btnCancel->setText(FEngine.GetLibString(QStringLiteral("btnCancel.Caption")));
    btnCancelProcess->setText(btnCancel->text());
    cbAutoCheckUpdate->setText(FEngine.GetLibString(QStringLiteral("cbAutoCheckUpdate.Caption")));
    // Once a result is held, reapplying texts keeps it instead of putting the connecting text
    // back.
    if (FInfo.isEmpty())
        lbInfo->setText(Lines(FEngine.GetLibString(QStringLiteral("Update.Connecting"))));
    lbProcess->setText(Lines(FEngine.GetLibString(QStringLiteral("Update.Connecting"))));
}

void TfrmCLUpdateForm::StartUpdate(const TUpdateStart &start)
{
    // An invalid start time makes the next countdown restart from its first tick.
    FStartTime = QDateTime();
    FStart = start;
    FUpdating = true;
    const QString url = FEngine.GetURL(QStringLiteral("Update"), true);
    TraceTag(kTag, QStringLiteral("Update URL : ") + url);
    // Compact mode: only the 51-pixel process bar shows, in a frameless window.
    if (start.FProcess) {
        pnProcess->show();
        pnOK->hide();
        pnOkCancel->hide();
        pnLogo->hide();
        pnInfo->hide();
        setWindowFlag(Qt::FramelessWindowHint, true);
        setFixedSize(KClientWidth, pnProcess->height());
    }
    sdDownload->SetURL(url);
    // The fetch starts before the dialog shows. Its reply comes back through the downloader's
    // signals, inside exec's loop when modal.
    sdDownload->GetString();
    if (start.FShowModal)
        exec();
    else if (start.FShowConnecting)
        show();
}

void TfrmCLUpdateForm::StartAutoClose()
{
    tmrTimer->start();
}

void TfrmCLUpdateForm::SaveAutoCheck()
{
    TCLSettings &settings = FEngine.Settings();
    // Skipped when the checkbox was hidden.
    if (!settings.GetSettingBool(QStringLiteral("Update.NoAutoCheck")))
        settings.SetSettingBool(QStringLiteral("Update.AutoCheck"), cbAutoCheckUpdate->isChecked());
}

void TfrmCLUpdateForm::OnDoneString(const QString &strResult)
{
    TraceTag(kTag, QStringLiteral("Update Net : ") + strResult);
    TCLSettings &settings = FEngine.Settings();
    // The last check date is stored on every successful reply, even one that arrives after the
    // fetch was abandoned.
    settings.SetSettingFloat(QStringLiteral("Update.LastDate"),
                             DateTimeToSettingFloat(QDateTime::currentDateTime()));
    if (!FUpdating)
        return;
    const TUpdateReply reply =
        ParseUpdateReply(strResult, settings.GetSettingString(QStringLiteral("App.MagicWord")));
    // The reply's settings are stored before the choice of what to show.
    StoreUpdateReply(settings, reply);
    FUpdating = false;
    // Whether the dialog is already on screen is passed to the decision.
    Show(DecideReplyShow(reply, FStart.FDoUpdate, isVisible()), reply);
}

void TfrmCLUpdateForm::OnError()
{
    // An error stores no last check date.
    FUpdating = false;
    TraceTag(kTag, QStringLiteral("Update Net Error !"));
    Show(DecideErrorShow(FStart.FDoUpdate, isVisible()), TUpdateReply());
}

void TfrmCLUpdateForm::Show(TUpdateShow what, const TUpdateReply &reply)
{
    switch (what) {
    case TUpdateShow::KNothing:
        // KNothing closes at once; done still emits OnClosed.
        done(QDialog::Rejected);
        return;
    case TUpdateShow::KNewVersion:
        FInfo = reply.FInfo;
        FURL = reply.FPage;
        break;
    case TUpdateShow::KLatest:
        FInfo = FEngine.GetLibString(QStringLiteral("Update.LastVersionAlready"));
        // Without a page, ShowResult picks the single-OK layout.
        FURL.clear();
        break;
    case TUpdateShow::KNetError:
        FInfo = FEngine.GetLibString(QStringLiteral("Update.NetError"));
        FURL.clear();
        break;
    }
    // Shown once the fetch's handler has returned.
    QTimer::singleShot(0, this, &TfrmCLUpdateForm::ShowResult);
}

void TfrmCLUpdateForm::ShowResult()
{
    lbInfo->setText(Lines(FInfo));
    // A page picks OK/Cancel, where OK opens it; no page (already latest, net error) leaves only
    // OK2.
    const bool withPage = !FURL.isEmpty();
    pnOkCancel->setVisible(withPage);
    btnCancel->setVisible(withPage);
    pnOK->setVisible(!withPage);
    btnOK->setEnabled(true);
    btnOK2->setEnabled(true);
    if (FStart.FProcess) {
        // The compact layout grows back to show what came.
        pnProcess->hide();
        pnInfo->show();
        setWindowFlag(Qt::FramelessWindowHint, false);
        // The logo stays hidden, so the height is 325 - 65 = 260.
        setFixedSize(KClientWidth, KClientHeight - KLogoHeight);
    }
    // A check that started hidden appears here when there is something to show.
    if (!isVisible())
        show();
    (withPage ? btnOK : btnOK2)->setFocus();
    if (FStart.FAutoClose)
        StartAutoClose();
    emit OnResultShown();
}

void TfrmCLUpdateForm::OnTimer()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The first tick starts the countdown.
    if (!FStartTime.isValid())
        FStartTime = now;
    // Whole seconds elapsed; qAbs keeps the value positive if the clock moves back. With
    // FDelaySeconds 5, 2.4 s gives s = 2 and the label shows 3; at s = 5 the dialog closes.
    const qint64 s = qAbs(FStartTime.msecsTo(now)) / 1000;
    QString text = FEngine.GetLibString(QStringLiteral("lblTimer.Caption"));
    text.replace(QStringLiteral("{1}"), QString::number(FDelaySeconds - s));
    lblTimer->setText(text);
    lblTimer->show();
    if (s >= FDelaySeconds) {
        tmrTimer->stop();
        done(QDialog::Rejected);
    }
}

void TfrmCLUpdateForm::reject()
{
    // Escape (or closing) while connecting abandons the fetch: no result comes later.
    sdDownload->Abort();
    FUpdating = false;
    QDialog::reject();
}

void TfrmCLUpdateForm::done(int r)
{
    // Stopped first, so a pending tick cannot call done again after closing.
    tmrTimer->stop();
    emit OnClosed();
    QDialog::done(r);
}

} // namespace velmaro
