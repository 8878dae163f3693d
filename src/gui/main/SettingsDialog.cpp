/*
 * Lets the user edit the program's general options on one page of check boxes and two spin boxes.
 * The constructor builds the controls, then FormCreate fills them from the engine's settings and
 * the downloader's live values. OK runs btnOkClick before the dialog accepts: it writes every
 * control back to the settings and applies the task count and rate cap to the downloader at once.
 * Cancel rejects without writing anything. While a dialog exists, frmSettings returns it.
 */
#include "gui/main/SettingsDialog.h"

#include "core/common/FileUtils.h"
#include "core/net/RateLimit.h"
#include "core/download/DownloadSession.h"
#include "core/download/MultiDownloader.h"
#include "core/download/TaskIntake.h"
#include "gui/frame/CLEngine.h"
#include "core/download/DownloadChoices.h"
#include "core/media/LoudnessSetting.h"
#include "core/frame/CLSettings.h"
#include "gui/lang/CLMultiLang.h"
#include "gui/main/Autostart.h"
#include "gui/lang/FormText.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace velmaro {

namespace {

// The constructor sets this to the newest dialog. A destructor clears it only while it still
// points to that dialog, so an older dialog going away never hides a newer one.
TfrmSettings *g_settings = nullptr;
const QString KForm = QStringLiteral("TfrmSettings");
// 1 GiB/s: beyond any real link; the box offers no more.
constexpr int KMaxLimitRateKiB = 1 << 20;

} // namespace

TfrmSettings *frmSettings()
{
    return g_settings;
}

TfrmSettings::TfrmSettings(TCLEngine &engine, TMultiDownloader &manager, QWidget *parent)
    : QDialog(parent), FEngine(engine), FManager(manager)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowTitle(FormText(engine, KForm, objectName()));
    resize(425, 307);

    auto *layout = new QVBoxLayout(this);
    auto *page = new QGroupBox(FormText(engine, KForm, QStringLiteral("tsGeneral")), this);
    page->setObjectName(QStringLiteral("tsGeneral"));
    auto *pageLayout = new QVBoxLayout(page);
    // Each check box takes its text from the language's entry under its own object name and is
    // stacked in creation order.
    auto check = [&](const char *name) {
        auto *box = new QCheckBox(page);
        box->setObjectName(QString::fromLatin1(name));
        box->setText(FormText(engine, KForm, box->objectName()));
        pageLayout->addWidget(box);
        return box;
    };
    cbAutoRun = check("cbAutoRun");
    cbAutoUpdate = check("cbAutoUpdate");
    cbRestart = check("cbRestart");
    cbShowAddTask = check("cbShowAddTask");
    // The download dialog's proposal of artist and title from "Artist - Title".
    cbArtistFromTitle = check("cbArtistFromTitle");
    cbReplayGain = check("cbReplayGain");
    cbNormalise = check("cbNormalise");

    auto *maxRow = new QHBoxLayout();
    auto *lblMaxTasks = new QLabel(FormText(engine, KForm, QStringLiteral("lblMaxTasks")), page);
    lblMaxTasks->setObjectName(QStringLiteral("lblMaxTasks"));
    edtMaxTasks = new QSpinBox(page);
    edtMaxTasks->setObjectName(QStringLiteral("edtMaxTasks"));
    edtMaxTasks->setRange(1, 10);
    edtMaxTasks->setSingleStep(1);
    lblMaxTasks->setBuddy(edtMaxTasks);
    // The label's text with its mnemonic ampersand removed, so a caption such as "&Tasks" is read
    // out as "Tasks".
    edtMaxTasks->setAccessibleName(lblMaxTasks->text().remove(u'&'));
    maxRow->addWidget(lblMaxTasks);
    maxRow->addWidget(edtMaxTasks);
    maxRow->addStretch(1);
    pageLayout->addLayout(maxRow);

    auto *rateRow = new QHBoxLayout();
    auto *lblLimitRate = new QLabel(FormText(engine, KForm, QStringLiteral("lblLimitRate")), page);
    lblLimitRate->setObjectName(QStringLiteral("lblLimitRate"));
    edtLimitRate = new QSpinBox(page);
    edtLimitRate->setObjectName(QStringLiteral("edtLimitRate"));
    // 0 means no cap; the upper end matches the clamp FormCreate applies when it fills the box.
    edtLimitRate->setRange(0, KMaxLimitRateKiB);
    edtLimitRate->setSingleStep(64);
    lblLimitRate->setBuddy(edtLimitRate);
    edtLimitRate->setAccessibleName(FormText(engine, KForm, edtLimitRate->objectName(), QStringLiteral("AccessibleName")));
    rateRow->addWidget(lblLimitRate);
    rateRow->addWidget(edtLimitRate);
    rateRow->addStretch(1);
    pageLayout->addLayout(rateRow);

    btnClearShowAgainFlag = new QPushButton(FormText(engine, KForm, QStringLiteral("btnClearShowAgainFlag")), page);
    btnClearShowAgainFlag->setObjectName(QStringLiteral("btnClearShowAgainFlag"));
    // Not auto-default, so Enter pressed while this button has focus still goes to OK, the
    // default, instead of clearing the answers.
    btnClearShowAgainFlag->setAutoDefault(false);
    auto *clearRow = new QHBoxLayout();
    clearRow->addWidget(btnClearShowAgainFlag);
    clearRow->addStretch(1);
    pageLayout->addLayout(clearRow);
    pageLayout->addStretch(1);
    layout->addWidget(page);

    auto *buttons = new QDialogButtonBox(this);
    btnOk = buttons->addButton(FormText(engine, KForm, QStringLiteral("btnOk")), QDialogButtonBox::AcceptRole);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setDefault(true);
    btnCancel = buttons->addButton(FormText(engine, KForm, QStringLiteral("btnCancel")), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    layout->addWidget(buttons);

    // Settings are written before accept, so whoever ran the dialog finds them saved once it
    // returns.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        btnOkClick();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(btnClearShowAgainFlag, &QPushButton::clicked, this, &TfrmSettings::btnClearShowAgainFlagClick);

    // The controls are filled before the pointer is published, so frmSettings never hands out a
    // dialog with empty controls.
    FormCreate();
    g_settings = this;
    // Last, when every control exists: the texts follow each language change.
    new TCLMultiLang(this, &engine.LangData());
}

TfrmSettings::~TfrmSettings()
{
    if (g_settings == this)
        g_settings = nullptr;
}

void TfrmSettings::FormCreate()
{
    FbFilling = true;
    TCLSettings &settings = FEngine.Settings();
    cbAutoRun->setChecked(settings.GetSettingBool(QStringLiteral("Settings.AutoRun")));
    cbAutoUpdate->setChecked(settings.GetSettingBool(QStringLiteral("Update.AutoCheck")));
    cbShowAddTask->setChecked(settings.GetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask")));
    // Checked only when the stored answer is 1, the value btnOkClick writes for a checked box; 2
    // or any other stored value shows unchecked.
    cbRestart->setChecked(settings.GetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId) == 1);
    cbArtistFromTitle->setChecked(ArtistFromTitleEnabled(settings));
    cbReplayGain->setChecked(settings.GetSettingBool(KReplayGainSetting));
    cbNormalise->setChecked(settings.GetSettingBool(KNormaliseSetting));
    // Both numbers come from the downloader's live state rather than the settings, so the dialog
    // shows what is in force.
    edtMaxTasks->setValue(FManager.MaxTasks());
    // Bytes per second become whole KiB, rounded down and held to the box's top: 1500 B/s shows 1,
    // and 2 GiB/s shows 1048576.
    edtLimitRate->setValue(int(std::min<qint64>(FManager.RateLimit().BytesPerSecond() / 1024, KMaxLimitRateKiB)));
    FbFilling = false;
}

void TfrmSettings::btnOkClick()
{
    TCLSettings &settings = FEngine.Settings();
    settings.SetSettingBool(QStringLiteral("Settings.AutoRun"), cbAutoRun->isChecked());
    const QString appName = settings.GetSettingString(QStringLiteral("APP.Name"));
    // The autostart entry is touched only when the program has a name to file it under; the
    // setting itself is saved either way.
    if (!appName.isEmpty()) {
        // Failures are not reported: the setting is kept and the next OK tries again.
        if (cbAutoRun->isChecked())
            WriteAutostartEntry(appName, QCoreApplication::applicationFilePath());
        else
            RemoveAutostartEntry(appName);
    }
    settings.SetSettingBool(QStringLiteral("Update.AutoCheck"), cbAutoUpdate->isChecked());
    // The count saved is the one the downloader reports back after taking the box's value, not the
    // box's value itself.
    FManager.SetMaxTasks(edtMaxTasks->value());
    settings.SetSettingInteger(QStringLiteral("Settings.MaxTasks"), FManager.MaxTasks());
    // A raised limit starts waiting tasks at once.
    FManager.Resume();
    // Running fetches keep to the new cap from their next piece on.
    if (edtLimitRate->value() != FManager.RateLimit().BytesPerSecond() / 1024)
        FManager.RateLimit().SetBytesPerSecond(qint64(edtLimitRate->value()) * 1024);
    // The live cap above changes only when the whole-KiB value differs, so an unchanged odd rate
    // stays exact: with 1500 B/s the box shows 1, 1 equals 1500/1024, and 1500 is kept. The
    // setting stores the box's KiB/s either way.
    settings.SetSettingInteger(QString::fromLatin1(TDownloadSession::KLimitRateSetting), edtLimitRate->value());
    // 1 for checked and 2 for unchecked, the values FormCreate reads back.
    settings.SetMessageShowAgainResult(TTaskIntake::KContinueLastTaskId, cbRestart->isChecked() ? 1 : 2);
    settings.SetSettingBool(QStringLiteral("Settings.ShowListWhenAddTask"), cbShowAddTask->isChecked());
    SetArtistFromTitle(settings, cbArtistFromTitle->isChecked());
    settings.SetSettingBool(KReplayGainSetting, cbReplayGain->isChecked());
    settings.SetSettingBool(KNormaliseSetting, cbNormalise->isChecked());
}

void TfrmSettings::btnClearShowAgainFlagClick()
{
    // Forgets every stored "do not show again" answer at once, without waiting for OK; Cancel does
    // not bring them back.
    FEngine.Settings().ClearShowAgainFlag();
}

} // namespace velmaro
