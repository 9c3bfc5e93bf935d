// The Yes/No question of the key log ("Error"): a modal dialog over the main
// window with the system's stop icon, the message, "&Yes" (the default) and
// "&No". Its result is 1 for Yes and 2 for No; Escape and the close box
// answer No.
#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

class ErrorDialog final : public QDialog {
    Q_OBJECT

public:
    static constexpr int kYes = 1;
    static constexpr int kNo = 2;

    ErrorDialog(QWidget* parent, const QString& message);
    ~ErrorDialog() override;

    // Shows the message (OnInitDialog), then runs the dialog until it is
    // answered; the answer.
    int DoModal();
    bool OnInitDialog();

    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }
    QLabel* MessageText() const { return m_text; }
    QLabel* Icon() const { return m_icon; }

protected:
    void reject() override { done(kNo); }

private:
    QString m_strMessage;
    QLabel* m_text = nullptr;
    QLabel* m_icon = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
};
