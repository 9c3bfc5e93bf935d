/*
 * Lays out the about box in dialog units in the constructor and fills its texts in OnInitDialog,
 * which DoModal runs before exec. OnInitDialog reads the firmware identification through
 * T6Control, stores it as R_VER in the settings and shows it. It builds the title, version line
 * and notice from resource strings. m_bInitDone makes every later OnInitDialog call return at
 * once.
 */
#include "about/AboutDlg.h"

#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "settings/ProfileSettings.h"
#include "calculator/T6Control.h"
#include "mainwindow/TessaronEmulatorDlg.h"
#include "about/ProgramVersion.h"
#include "about/UrlLinkedStaticText.h"
#include "dialogs/DialogUnits.h"
#include "platform/ResourceStrings.h"

CAboutDlg::CAboutDlg(QWidget* parent, T6Control& control) : QDialog(parent), m_control(control) {
    // Registers the mainwindow resources so the :/icons path below resolves.
    Q_INIT_RESOURCE(mainwindow);
    setFont(QFont(QStringLiteral("Arial"), 8));
    // The title bar keeps the system menu and close box but has no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    // Dialog units follow the font set just above, so the font must be set before any geometry is
    // computed.
    const DialogUnits du(font());
    setFixedSize(du.X(279), du.Y(185));

    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap(QStringLiteral(":/icons/128.xpm")));
    // The icon is placed in dialog units but sized at a fixed 32 by 32 pixels, whatever the font.
    icon->setGeometry(du.X(30), du.Y(65), 32, 32);

    m_product = new QLabel(this);
    m_product->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_product->setGeometry(du.Rect(7, 21, 265, 8));

    m_version = new QLabel(this);
    m_version->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_version->setGeometry(du.Rect(81, 45, 184, 10));

    m_notice = new QLabel(this);
    m_notice->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_notice->setWordWrap(true);
    m_notice->setGeometry(du.Rect(81, 60, 191, 34));

    auto* visit = new QLabel(QStringLiteral("Visit our Education website at:"), this);
    visit->setAlignment(Qt::AlignRight | Qt::AlignTop);
    visit->setGeometry(du.Rect(14, 92, 128, 8));

    m_link = new CUrlLinkedStaticText(this);
    m_link->setGeometry(du.Rect(155, 92, 117, 8));

    m_editRomInfo = new QPlainTextEdit(this);
    m_editRomInfo->setReadOnly(true);
    m_editRomInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editRomInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_editRomInfo->setGeometry(du.Rect(37, 113, 203, 47));

    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setDefault(true);
    m_ok->setGeometry(du.Rect(114, 164, 50, 14));
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    // OK starts with focus and is the default button, so Enter closes the box.
    m_ok->setFocus(Qt::OtherFocusReason);
}

CAboutDlg::~CAboutDlg() = default;

int CAboutDlg::DoModal() {
    OnInitDialog();
    return exec();
}

QString CAboutDlg::ReadRomText(T6Control& control) {
    // Each buffer is zero-filled and one wider than its part (6, 2 and 4 characters). fromUtf16
    // below reads up to a NUL, so it stops inside each array, and a part left unwritten shows
    // empty.
    char16_t name[7] = {}, kind[3] = {}, version[5] = {};
    control.ReadRomId(name, kind, version);
    return QStringLiteral("%1 %2 %3")
        .arg(QString::fromUtf16(name), QString::fromUtf16(kind), QString::fromUtf16(version));
}

bool CAboutDlg::OnInitDialog() {
    // Returns at once after the first call, so neither the texts nor R_VER are written twice.
    if (m_bInitDone)
        return true;
    m_bInitDone = true;
    const QString version = GetFileVersionString();

    const QString url = platform::LoadResourceString(104);
    m_link->SetText(url);
    m_link->SetUrl(url);

    setWindowTitle(platform::LoadResourceString(102) + QLatin1Char(' ') + GetModelName() + QLatin1Char(' ') +
                   platform::LoadResourceString(103));
    m_product->setText(QStringLiteral("PREVUE Tessaron Emulator for ") + GetModelName());

    const QString rom = ReadRomText(m_control);
    {
        ProfileSettings record(true);
        record.SetString(ProfileSettings::R_VER, rom);
    }
    // The read-only box shows the same text that was stored as R_VER.
    m_editRomInfo->setPlainText(QStringLiteral("ROM Info: %1").arg(rom));
    m_version->setText(platform::LoadResourceString(106) + QLatin1Char(' ') + version);
    m_notice->setText(platform::LoadResourceString(108) + QLatin1Char(' ') + QLatin1String(kCopyrightYears) +
                      QLatin1Char('\n') + platform::LoadResourceString(109));
    return true;
}
