// The about box: the emulator and the calculator model, the program's
// version, the identification of the firmware running in the simulator and
// the maker's web address as a link. While it opens it records the firmware
// identification as R_VER in the settings store.
//
// A modal dialog over the main window: the main window runs DoModal inside
// its modal-dialog hand-over (its tool windows are pinned to the box).
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class CUrlLinkedStaticText;
class T6Control;

class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    // The maker's notice: string 108, the years, a line feed, string 109.
    static constexpr const char* kCopyrightYears = "2026";

    // The box over parent; control reads the identification block of the
    // firmware loaded in the simulator.
    CAboutDlg(QWidget* parent, T6Control& control);
    ~CAboutDlg() override;

    // Fills the texts and writes R_VER (OnInitDialog), then runs the box
    // until OK, Escape or its close box. Returns the dialog's result.
    int DoModal();
    // The texts of the box and the R_VER record; run once by DoModal.
    bool OnInitDialog();

    // The controls, for a look at what the box shows.
    QLabel* ProductLine() const { return m_product; }
    QLabel* VersionLine() const { return m_version; }
    QLabel* Notice() const { return m_notice; }
    CUrlLinkedStaticText* Link() const { return m_link; }
    QPlainTextEdit* RomInfo() const { return m_editRomInfo; }

    // The firmware identification as the box shows it: the 6-character
    // name, the 2-character kind and the 4-digit version, joined by spaces.
    static QString ReadRomText(T6Control& control);

private:
    T6Control& m_control;
    bool m_bInitDone = false;
    QLabel* m_product = nullptr;
    QLabel* m_version = nullptr;
    QLabel* m_notice = nullptr;
    CUrlLinkedStaticText* m_link = nullptr;
    QPlainTextEdit* m_editRomInfo = nullptr;
    QPushButton* m_ok = nullptr;
};
