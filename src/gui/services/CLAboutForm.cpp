/*
 * Builds the about dialog as three stacked panels: a fixed-height logo strip, the selectable info
 * text, and a bottom row with the support link and OK. All texts are set once in the constructor
 * from the engine's library strings and settings, with InfoText assembling the body. Escape is
 * handled in two steps so that it accepts the dialog rather than rejecting it.
 */
#include "gui/services/CLAboutForm.h"

#include "core/common/StringUtils.h"
#include "gui/frame/CLEngine.h"
#include "core/frame/CLSettings.h"
#include "core/lang/CLMultiLangData.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmaro {

namespace {

// The client size and logo strip height are handed to PlaceLogo; the strip's fixed height uses the
// same value.
constexpr int KClientWidth = 373;
constexpr int KClientHeight = 262;
constexpr int KLogoHeight = 65;

} // namespace

QString TfrmCLAboutForm::InfoText(TCLEngine &engine)
{
    TCLSettings &settings = engine.Settings();
    QStringList lines;
    lines << engine.GetLibString(QStringLiteral("TfrmCLAboutForm.CopyRightLine1"));
    // The version replaces the braces placeholder in the second line's library string.
    lines << FormatBraces(engine.GetLibString(QStringLiteral("TfrmCLAboutForm.CopyRightLine2")),
                          {settings.GetSettingString(QStringLiteral("App.Ver"))});
    lines << settings.GetSettingString(QStringLiteral("App.Copyright"));
    // The engine writes the name of the language it applied into this setting.
    const QString language = settings.GetSettingString(QStringLiteral("Language"));
    // A translator line is added only for a named language other than English; an empty setting or
    // English gives three lines.
    if (!language.isEmpty() && language != QStringLiteral("English"))
        lines << FormatBraces(engine.GetLibString(QStringLiteral("TfrmCLAboutForm.CopyRightLine3")),
                              {language, engine.LangData().CurrentLanguageTranslator()});
    return lines.join(QStringLiteral("\n"));
}

TfrmCLAboutForm::TfrmCLAboutForm(TCLEngine &engine, QWidget *parent) : TCLForm(engine, parent)
{
    setObjectName(QStringLiteral("frmCLAboutForm"));
    // A title bar without the window's usual buttons, so OK or Escape is the way to close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    pnLogo = new QWidget(this);
    pnLogo->setObjectName(QStringLiteral("pnLogo"));
    pnLogo->setFixedHeight(KLogoHeight);
    auto *logoLayout = new QVBoxLayout(pnLogo);
    logoLayout->setContentsMargins(0, 0, 0, 0);
    imgLogo = new QLabel(pnLogo);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    logoLayout->addWidget(imgLogo);
    outer->addWidget(pnLogo);

    pn1 = new QWidget(this);
    pn1->setObjectName(QStringLiteral("pn1"));
    auto *middle = new QVBoxLayout(pn1);
    middle->setContentsMargins(16, 8, 20, 8);
    lbInfo = new QLabel(pn1);
    lbInfo->setObjectName(QStringLiteral("lbInfo"));
    lbInfo->setWordWrap(true);
    // Plain text, so characters from the settings or a translation are shown as they are and never
    // read as markup.
    lbInfo->setTextFormat(Qt::PlainText);
    lbInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbInfo->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    middle->addWidget(lbInfo, 1);
    outer->addWidget(pn1, 1);

    pn2 = new QWidget(this);
    pn2->setObjectName(QStringLiteral("pn2"));
    pn2->setFixedHeight(44);
    auto *bottom = new QHBoxLayout(pn2);
    bottom->setContentsMargins(8, 0, 19, 0);
    lblSupport = new QLabel(pn2);
    lblSupport->setObjectName(QStringLiteral("lblSupport"));
    lblSupport->setTextFormat(Qt::RichText);
    lblSupport->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    lblSupport->setCursor(Qt::PointingHandCursor);
    // Together with keyboard link access, this lets the link be reached by Tab and opened from the
    // keyboard.
    lblSupport->setFocusPolicy(Qt::StrongFocus);
    // The link is handed to the engine instead of being opened by the label itself.
    connect(lblSupport, &QLabel::linkActivated, this,
            [this](const QString &link) { FEngine.ShowPageByURL(link); });
    bottom->addWidget(lblSupport);
    bottom->addStretch(1);
    btnOK = new QPushButton(pn2);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setFixedSize(80, 25);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    bottom->addWidget(btnOK);
    outer->addWidget(pn2);

    PlaceLogo(imgLogo, pnLogo, QStringLiteral("res/images/about.png"), KClientWidth, KClientHeight,
              KLogoHeight);

    // Filled once: the dialog keeps these texts until the program starts again.
    setWindowTitle(FEngine.GetLibString(QStringLiteral("TfrmCLAboutForm.Caption")));
    btnOK->setText(FEngine.GetLibString(QStringLiteral("btnOk.Caption")));
    lbInfo->setText(InfoText(FEngine));
    const QString support = FEngine.GetLibString(QStringLiteral("lblSupport.Caption"));
    const QString url = FEngine.GetURL(QStringLiteral("support"), true);
    // Both parts are escaped so that an ampersand or angle bracket in the URL or caption cannot
    // break the anchor markup.
    lblSupport->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), support.toHtmlEscaped()));
    lblSupport->setAccessibleName(support);
    lblSupport->setToolTip(url);
}

void TfrmCLAboutForm::keyPressEvent(QKeyEvent *event)
{
    // Escape closes with OK, on its release.
    if (event->key() == Qt::Key_Escape) {
        // Swallowing the press keeps the base dialog from rejecting on Escape, which would close
        // it before the release arrives.
        event->accept();
        return;
    }
    TCLForm::keyPressEvent(event);
}

void TfrmCLAboutForm::keyReleaseEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        accept();
        return;
    }
    TCLForm::keyReleaseEvent(event);
}

} // namespace velmaro
