#pragma once

#include "catalogue/product_record.h"

#include <QDialog>
#include <QPalette>

#include <functional>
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
// reused; its caller fills every field with Fill before showing it and takes the product
// with Record after it closed with Save. It checks only what a record needs: code and name
// of at least five characters, a description that fits.
class TPrEditDlg : public QDialog {
    Q_OBJECT
public:
    // What the dialog is shown for. Add: a new product, every field open, the caption "Add
    // Product", the keyboard in the code field. Edit: an existing one, whose code and price
    // are shown read-only on silver (they cannot be changed here), the caption "Edit
    // Product", the keyboard in the name field.
    enum class Mode { Add, Edit };

    explicit TPrEditDlg(QWidget* parent = nullptr);

    // Fills every field from `record`, so nothing of an earlier product lingers. For Add
    // the price field starts at 0 (its text "0", its amount 0) whatever `record` holds.
    void Fill(const ProductRecord& record, Mode mode);
    // Tells whether a code is on file already; Add refuses such a code, the cursor in Code.
    void SetCodeTaken(std::function<bool(const std::string& code)> taken) { codeTaken_ = std::move(taken); }
    // The product as the fields hold it: the record given to Fill with the name, the price
    // (the field's text without a leading "$") and the description taken from the fields,
    // and for Add the code too.
    ProductRecord Record() const;

    // The description as a record holds it (Windows-1252, lines ending with CR LF).
    std::string Description() const;
    void SetDescription(const std::string& description);

    void OKButtonClick();
    void Cut1Click();
    void Copy1Click();
    void Paste1Click();
    void Select1Click();
    void Clear1Click();

protected:
    // Whatever the result, code and price are open again once the dialog has closed.
    void done(int result) override;

private:
    // The field the Edit menu acts on: the focused one of PrDescMemo, CodeTE and PriceTE,
    // otherwise NameTE.
    QWidget* Target() const;
    // Code and price read-only on silver, or open again with the palettes they had.
    void LockCodeAndPrice();
    void UnlockCodeAndPrice();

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

    ProductRecord record_;  // as given to Fill
    std::function<bool(const std::string&)> codeTaken_;
    Mode mode_ = Mode::Add;
    bool locked_ = false;
    QPalette codePalette_;
    QPalette pricePalette_;
};

}  // namespace orvandel
