#pragma once

#include "order/order_checks.h"
#include "order/order_info.h"
#include "shell/product_info.h"

#include <QDialog>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace unlocker {

// The order entry dialog: the customer's name, address, telephone, fax, e-mail address and
// card, and the choice between an order by fax and one by e-mail. Run modally; a completed
// form fills the customer's part of the order and ends it with 1, "Cancel", Escape or
// closing end it with 0 and leave the order as it was.
class EntryDlg : public QDialog {
    Q_OBJECT

public:
    static constexpr int kFaxOrderId = 1;
    static constexpr int kCancelId = 2;
    static constexpr int kEmailOrderId = 998;
    static constexpr int kNameId = 102, kCompanyId = 103, kCityStateZipId = 105,
                         kEmailId = 106, kDayPhoneId = 107, kFaxId = 108, kAddressId = 109,
                         kCardNumberId = 110, kExpiresId = 111, kTitleId = 112,
                         kCardListId = 113, kInstructionsId = 116, kEncryptNoteId = 131,
                         kExpiresLabelId = 132;

    EntryDlg(const TProductInfo& product, OrderInfo& order, QWidget* owner);
    ~EntryDlg() override;

    // Shows the dialog application-modally; 1 for a completed form, 0 otherwise.
    int Run();

    // The month the card's expiry is checked against: the calendar's, or this one.
    static void SetToday(std::optional<YearMonth> today) { today_ = today; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildControls();
    void ApplyFonts();
    void FillCardList();
    QLineEdit* AddField(const char* role, int id, int x, int y, int width, const char* label,
                        int lx, int ly, int lw, int lh, std::size_t capacity);

    void FaxOrderClick();
    void EmailOrderClick();
    void PlaceOrder(OrderMethod method);
    // The first required field still untouched for this method, or null when the form is
    // complete.
    QWidget* FirstMissing(OrderMethod method) const;
    // The first field whose text cannot be what it stands for (the e-mail address of an
    // e-mail order, the card number, the expiry), with the message that says why; null when
    // the form may go.
    QWidget* FirstMistyped(OrderMethod method, QString& why) const;
    static YearMonth Today();
    static std::optional<YearMonth> today_;

    const TProductInfo product_;  // a copy, so that a temporary may be passed
    OrderInfo& order_;
    bool addressModified_ = false;

    QLineEdit* nameTE_ = nullptr;
    QLineEdit* companyTE_ = nullptr;
    QPlainTextEdit* addressTE_ = nullptr;
    QLineEdit* cityStateZipTE_ = nullptr;
    QLineEdit* emailTE_ = nullptr;
    QLineEdit* dayPhoneTE_ = nullptr;
    QLineEdit* faxTE_ = nullptr;
    QPointer<QListWidget> cardList_;
    QPointer<QLineEdit> cardNumberTE_;
    QPointer<QLineEdit> expiresTE_;
    QPointer<QLabel> expiresLabel_;
    QPointer<QLabel> cardNumberLabel_;
    QPointer<QLabel> encryptNote_;
    QLabel* titleLabel_ = nullptr;
    QLabel* instructionsLabel_ = nullptr;
    QPointer<QPushButton> emailOrderBtn_;
    QPointer<QPushButton> faxOrderBtn_;
    QPushButton* cancelBtn_ = nullptr;
};

}  // namespace unlocker
