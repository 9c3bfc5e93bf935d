/*
 * Builds the fixed-size question dialog in dialog units derived from its 10-point font and wires
 * each button to finish the dialog with its answer. The message and the stop icon are filled in
 * only by OnInitDialog, which DoModal calls just before exec.
 */
#include "keylog/ErrorDialog.h"

#include <QLabel>
#include <QPushButton>
#include <QStyle>

#include "dialogs/DialogUnits.h"

ErrorDialog::ErrorDialog(QWidget* parent, const QString& message) : QDialog(parent), m_strMessage(message) {
    setWindowTitle(QStringLiteral("Error"));
    setFont(QFont(QStringLiteral("Arial"), 10));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    const DialogUnits du(font());
    setFixedSize(du.X(196), du.Y(82));

    m_yes = new QPushButton(QStringLiteral("&Yes"), this);
    m_yes->setGeometry(du.Rect(32, 57, 50, 18));
    m_yes->setDefault(true);
    connect(m_yes, &QPushButton::clicked, this, [this] { done(kYes); });

    m_no = new QPushButton(QStringLiteral("&No"), this);
    m_no->setGeometry(du.Rect(113, 57, 50, 18));
    connect(m_no, &QPushButton::clicked, this, [this] { done(kNo); });

    m_text = new QLabel(this);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setWordWrap(true);
    m_text->setGeometry(du.Rect(45, 16, 144, 31));

    m_icon = new QLabel(this);
    // The position follows the dialog units, but the icon's size is a fixed 32 by 32 pixels to
    // match the pixmap made in OnInitDialog.
    m_icon->setGeometry(du.X(14), du.Y(16), 32, 32);
    m_yes->setFocus(Qt::OtherFocusReason);
}

ErrorDialog::~ErrorDialog() = default;

bool ErrorDialog::OnInitDialog() {
    m_text->setText(m_strMessage);
    m_icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this).pixmap(32, 32));
    return true;
}

int ErrorDialog::DoModal() {
    OnInitDialog();
    return exec();
}
