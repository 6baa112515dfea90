#pragma once

#include <QDialog>

#include <string>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QPushButton;

namespace orvandel {

class TCurrencyEdit;

// The modal dialog in which one product is typed in or changed. It is made once and
// reused; its caller fills or empties every field before showing it and reads them after
// it closed with Save. It checks only what a record needs: code and name of at least five
// characters, a description that fits.
class TPrEditDlg : public QDialog {
    Q_OBJECT
public:
    explicit TPrEditDlg(QWidget* parent = nullptr);

    // The description as a record holds it (Windows-1252, lines ending with CR LF).
    std::string Description() const;
    void SetDescription(const std::string& description);

    void OKButtonClick();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Select1Click();
    void Clear1Click();

    QMenuBar* MainMenu1;
    QMenu* Edit1;
    QAction* Cut1;
    QAction* Copy1;
    QAction* Paste1;
    QAction* Select1;
    QAction* Clear1;
    QLabel* CodeLabel;
    QLineEdit* CodeTE;
    QLabel* NameLabel;
    QLineEdit* NameTE;
    QLabel* PriceLabel;
    TCurrencyEdit* PriceTE;
    QLabel* DescLabel;
    QPlainTextEdit* PrDescMemo;
    QPushButton* OKButton;
    QPushButton* CancelButton;

private:
    // The field the Edit menu acts on: the focused one of PrDescMemo, CodeTE and PriceTE,
    // otherwise NameTE.
    QWidget* Target() const;
};

}  // namespace orvandel
