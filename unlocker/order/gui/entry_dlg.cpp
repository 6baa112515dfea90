/*
 * Shows the order form, checks it and copies it into the caller's order. The constructor builds
 * the full set of controls, then deletes those the product has no use for; their QPointer members
 * turn null, and later code relies on that. A click on an order button leads to PlaceOrder, which
 * looks first for untouched fields, then for mistyped ones, and writes the order only when both
 * searches find nothing. The fonts must be applied after the label texts are set and before the
 * card fields are deleted.
 */
#include "order/gui/entry_dlg.h"

#include "order/gui/cell_font.h"
#include "order/gui/cp1252_input.h"
#include "order/order_checks.h"
#include "shell/product_info.h"
#include "shell/gui/window_helpers.h"

#include "platform/gui/dialog_units.h"
#include "platform/gui/fonts.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>

#include <cstring>

namespace unlocker {
namespace {

// Positions and sizes in this dialog are given in dialog units and turned into pixels with this
// one base, so a change here rescales the whole layout.
constexpr platform::DialogBase kBase = platform::kSystem10;

QLabel* MakeLabel(QWidget* parent, const char* role, const QString& text, int x, int y, int w,
                  int h) {
    auto* label = new QLabel(text, parent);
    // The object name is also a lookup key: BuildControls finds the card labels by it.
    label->setObjectName(QString::fromLatin1(role));
    label->setGeometry(platform::DialogRect(x, y, w, h, kBase));
    return label;
}

// The buttons stand in one row, so the top (192) and height (16) are fixed here and a caller gives
// only the left edge and the width.
QPushButton* MakeButton(QWidget* parent, const char* role, const char* text, int id, int x,
                        int w) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(role));
    b->setProperty("controlId", id);
    b->setGeometry(platform::DialogRect(x, 192, w, 16, kBase));
    // Tab stops, but none is a default button: an order is placed only by its own button,
    // never by Enter in a field.
    b->setFocusPolicy(Qt::StrongFocus);
    b->setAutoDefault(false);
    return b;
}

// The style marks the focused entry of a list in the colour of its selection, which hides
// the mark on the selected card. A dotted outline in the selection's text colour shows the
// customer that the card list has the keyboard.
class FocusedEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyledItemDelegate::paint(painter, option, index);
        if (!(option.state & QStyle::State_HasFocus)) return;
        painter->save();
        const QPalette::ColorRole ink = option.state & QStyle::State_Selected
                                            ? QPalette::HighlightedText
                                            : QPalette::Text;
        painter->setPen(QPen(option.palette.color(ink), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        // The inset of 1.5 puts the one-pixel pen on pixel centres and keeps the outline inside
        // the entry's own rectangle, so it leaves no traces on neighbouring entries.
        painter->drawRect(QRectF(option.rect).adjusted(1.5, 1.5, -1.5, -1.5));
        painter->restore();
    }
};

// The test is whether the customer has edited the field, not what it holds. Calling setText from
// code clears QLineEdit's modified flag, so a text filled in that way would still count as
// missing.
bool Filled(const QLineEdit* field) { return field && field->isModified(); }

// A card field deleted for a free product arrives here as null and gives an empty string, so
// PlaceOrder needs no case of its own for it.
std::string FieldText(const QLineEdit* field, std::size_t capacity) {
    return field ? Cut(platform::ToCp1252(field->text()), capacity) : std::string();
}

// The address with its lines separated by CR LF, cut to its capacity without leaving half
// a line end behind.
std::string AddressText(const QPlainTextEdit* field) {
    QString text = field->toPlainText();
    // The order of the three replacements matters. "a\r\nb\rc" becomes "a\nb\rc", then "a\nb\nc",
    // and last "a\r\nb\r\nc". Were the lone CR replaced first, the pair CR LF would turn into two
    // line ends.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    std::string bytes = Cut(platform::ToCp1252(text), kAddressCapacity);
    if (!bytes.empty() && bytes.back() == '\r') bytes.pop_back();
    return bytes;
}

}  // namespace

// One value shared by all dialogs of the program: a month given to SetToday stays in force until
// it is set again.
std::optional<YearMonth> EntryDlg::today_;

// The product is copied but the order is held by reference, so the order must outlive the dialog.
// Nothing is written to it here.
EntryDlg::EntryDlg(const TProductInfo& product, OrderInfo& order, QWidget* owner)
    : QDialog(owner), product_(product), order_(order) {
    setObjectName(QStringLiteral("EntryDlg"));
    setWindowModality(Qt::ApplicationModal);
    setFont(platform::MapFont(QStringLiteral("System"), 0));
    setFixedSize(platform::DialogX(302, kBase), platform::DialogY(217, kBase));
    BuildControls();

    CentreWindow(this);
    // Only the order methods the publisher offers have a button.
    if (!product_.orderByFax) delete faxOrderBtn_;
    if (!product_.orderByEmail) delete emailOrderBtn_;
    SetUnlockCaption(this, product_);
    titleLabel_->setText(QStringLiteral("Please complete and send this form to %1,")
                             .arg(platform::FromCp1252(product_.publisherName)));
    instructionsLabel_->setText(QStringLiteral("Instructions will be saved with the order form."));
    // ApplyFonts measures the heading and the instructions, so their texts must be set by now. It
    // also uses the card fields without a null test, so it has to run before they are deleted
    // below.
    ApplyFonts();
    // A free product asks for no card.
    if (product_.isFree()) {
        delete cardList_;
        delete cardNumberTE_;
        delete cardNumberLabel_;
        delete expiresTE_;
        delete encryptNote_;
        delete expiresLabel_;
    } else {
        FillCardList();
    }
}

EntryDlg::~EntryDlg() = default;

// The role must end in two letters that can be replaced by "Label", as "CityStateZipTE" gives
// "CityStateZipLabel". The length limit counts characters, and since the validator admits only
// Windows-1252 text, one byte per character, it limits the bytes of the order field as well.
QLineEdit* EntryDlg::AddField(const char* role, int id, int x, int y, int width,
                              const char* label, int lx, int ly, int lw, int lh,
                              std::size_t capacity) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QString::fromLatin1(role));
    field->setProperty("controlId", id);
    field->setGeometry(platform::DialogRect(x, y, width, 12, kBase));
    field->setMaxLength(static_cast<int>(capacity));
    // The validator is a child of the field and is deleted with it.
    field->setValidator(new Cp1252Validator(field));
    if (label) {
        // "NameTE" has the label "NameLabel".
        const std::string labelRole = std::string(role, std::strlen(role) - 2) + "Label";
        QLabel* l = MakeLabel(this, labelRole.c_str(), QString::fromLatin1(label), lx, ly, lw, lh);
        l->setBuddy(field);
        QString name = QString::fromLatin1(label);
        // The accessible name drops the colon: "Fax:" is announced as "Fax".
        if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        field->setAccessibleName(name);
    }
    return field;
}

// Creates the controls without asking what the product needs; the constructor removes the surplus
// afterwards. Code in here may therefore use the pointers without a null test.
void EntryDlg::BuildControls() {
    // The fields in the order of the Tab key.
    nameTE_ = AddField("NameTE", kNameId, 86, 58, 206, "Your Name:", 8, 59, 69, 12,
                       kCustomerNameCapacity);
    companyTE_ = AddField("CompanyTE", kCompanyId, 86, 73, 206, "Company:", 8, 72, 67, 12,
                          kCompanyCapacity);

    addressTE_ = new Cp1252TextEdit(this);
    addressTE_->setObjectName(QStringLiteral("AddressTE"));
    addressTE_->setProperty("controlId", kAddressId);
    addressTE_->setGeometry(platform::DialogRect(86, 88, 206, 24, kBase));
    addressTE_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addressTE_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    addressTE_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves to the next field instead of putting a tab character into the address.
    addressTE_->setTabChangesFocus(true);
    KeepBorderVisible(addressTE_);
    addressTE_->setAccessibleName(QStringLiteral("Address"));
    MakeLabel(this, "AddressLabel", QStringLiteral("Address:"), 8, 86, 71, 12)->setBuddy(addressTE_);
    // Filled works on QLineEdit only, so the address box has a flag of its own, raised by a change
    // of its text and read by FirstMissing.
    connect(addressTE_, &QPlainTextEdit::textChanged, this, [this] { addressModified_ = true; });

    cityStateZipTE_ = AddField("CityStateZipTE", kCityStateZipId, 86, 115, 206,
                               "City, State, ZIP:", 8, 117, 64, 8, kCityStateZipCapacity);
    emailTE_ = AddField("EmailTE", kEmailId, 86, 130, 206, "Email address:", 8, 131, 68, 12,
                        kCustomerEmailCapacity);
    dayPhoneTE_ = AddField("DayPhoneTE", kDayPhoneId, 86, 145, 84, "Daytime phone:", 8, 145,
                           67, 12, kDayPhoneCapacity);
    faxTE_ = AddField("FaxTE", kFaxId, 218, 145, 74, "Fax:", 180, 149, 26, 11,
                      kCustomerFaxCapacity);
    // The card number's label stands in the column of labels, the card list below it.
    cardNumberTE_ = AddField("CardNumberTE", kCardNumberId, 86, 160, 84, "Card number:", 8, 161,
                             72, 12, kCardNumberCapacity);
    // AddField returns only the field, so its label is fetched by the name AddField derived from
    // the role. The card labels are kept because a free product deletes them; renaming
    // "CardNumberTE" or "ExpiresTE" means changing these lookups too.
    cardNumberLabel_ = findChild<QLabel*>(QStringLiteral("CardNumberLabel"));
    expiresTE_ = AddField("ExpiresTE", kExpiresId, 218, 160, 74, "Expires:", 180, 163, 30, 12,
                          kCardExpirationCapacity);
    expiresLabel_ = findChild<QLabel*>(QStringLiteral("ExpiresLabel"));
    expiresLabel_->setProperty("controlId", kExpiresLabelId);

    cardList_ = new QListWidget(this);
    cardList_->setObjectName(QStringLiteral("CardList"));
    cardList_->setProperty("controlId", kCardListId);
    cardList_->setGeometry(platform::DialogRect(8, 174, 72, 39, kBase));
    cardList_->setSelectionMode(QAbstractItemView::SingleSelection);
    cardList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    cardList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    cardList_->setFocusPolicy(Qt::StrongFocus);
    cardList_->setAccessibleName(QStringLiteral("Card type"));
    KeepBorderVisible(cardList_);
    // A view does not take ownership of its delegate, so the list is made its parent.
    cardList_->setItemDelegate(new FocusedEntryDelegate(cardList_));

    // The heading takes two lines where the publisher's name needs them, down to the
    // instructions, so it is never cut.
    titleLabel_ = MakeLabel(this, "TitleLabel", QString(), 8, 7, 283, 27);
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    titleLabel_->setProperty("controlId", kTitleId);
    instructionsLabel_ = MakeLabel(this, "InstructionsLabel", QString(), 8, 35, 280, 10);
    instructionsLabel_->setProperty("controlId", kInstructionsId);
    encryptNote_ = MakeLabel(this, "EncryptNote",
                             QStringLiteral("Credit card numbers will be encrypted when sent via email."),
                             86, 176, 206, 8);
    encryptNote_->setProperty("controlId", kEncryptNoteId);

    // Escape is Cancel; the order buttons carry access keys.
    emailOrderBtn_ = MakeButton(this, "EmailOrderBtn", "&Email Order", kEmailOrderId, 172, 56);
    faxOrderBtn_ = MakeButton(this, "FaxOrderBtn", "&Fax Order", kFaxOrderId, 238, 54);
    cancelBtn_ = MakeButton(this, "CancelBtn", "Cancel", kCancelId, 114, 50);
    // Tab goes through the fields, then the card list and the buttons as they stand on
    // the screen, left to right.
    QWidget* chain[] = {nameTE_,  companyTE_,    addressTE_, cityStateZipTE_,
                        emailTE_, dayPhoneTE_,   faxTE_,     cardNumberTE_,
                        expiresTE_, cardList_,   cancelBtn_, emailOrderBtn_,
                        faxOrderBtn_};
    // Qt links two widgets per call, so the 13 entries need 12 calls, each starting from the
    // widget placed last. Going through the pairs in another order could break links already made.
    for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);
    connect(emailOrderBtn_, &QPushButton::clicked, this, &EntryDlg::EmailOrderClick);
    connect(faxOrderBtn_, &QPushButton::clicked, this, &EntryDlg::FaxOrderClick);
    // Reject ends exec with 0 without passing through PlaceOrder, so the order stays untouched.
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
}

// Labels are fitted to their boxes, while the input fields take a fixed cell height of 16, as
// their text is not known yet. The card fields must still exist when this runs.
void EntryDlg::ApplyFonts() {
    const QFont heading = CellFont(20, true);
    SetFittingFont(titleLabel_, heading);
    SetFittingFont(instructionsLabel_, heading);
    const QFont field = CellFont(16);
    for (QWidget* w : std::initializer_list<QWidget*>{nameTE_, companyTE_, addressTE_,
                                                      cardNumberTE_, cityStateZipTE_, emailTE_,
                                                      dayPhoneTE_, faxTE_, expiresTE_})
        w->setFont(field);
    SetFittingFont(encryptNote_, CellFont(16));
}

// The brand is stored with the entry because its row does not identify it: with only MasterCard
// and Discover accepted, Discover is in row 1, but in row 3 when all four are accepted. PlaceOrder
// reads the stored number back.
void EntryDlg::FillCardList() {
    const struct { bool accepted; CardBrand brand; } cards[] = {
        {product_.cardVisa, CardBrand::Visa},
        {product_.cardMasterCard, CardBrand::MasterCard},
        {product_.cardAmex, CardBrand::AmEx},
        {product_.cardDiscover, CardBrand::Discover},
    };
    for (const auto& c : cards) {
        if (!c.accepted) continue;
        auto* item = new QListWidgetItem(QString::fromLatin1(CardBrandListName(c.brand)), cardList_);
        item->setData(Qt::UserRole, static_cast<int>(c.brand));
    }
    // The first accepted card is preselected, so an order has a brand even if the customer never
    // touches the list. With no card accepted the list stays empty and the brand remains None.
    if (cardList_->count() > 0) cardList_->setCurrentRow(0);
}

// The result is 1 from done(1) in PlaceOrder, or 0 from reject.
int EntryDlg::Run() { return exec(); }

void EntryDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreWindow(this);
}

void EntryDlg::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad reports KeypadModifier, so it must be let through explicitly
    // to be treated like Return. Enter in the address box does not get this far, since
    // QPlainTextEdit takes it as a new line.
    const bool plain = event->modifiers() == Qt::NoModifier ||
                       (event->modifiers() == Qt::KeypadModifier && event->key() == Qt::Key_Enter);
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A focused button takes Enter as its own click; anywhere else Enter does nothing,
        // so a form finished with Enter is never sent by a method the customer did not
        // choose.
        auto* button = qobject_cast<QPushButton*>(focusWidget());
        if (button && button->parentWidget() == this) button->click();
        event->accept();
        return;
    }
    // Other keys keep QDialog's handling, which is how Escape cancels the form.
    QDialog::keyPressEvent(event);
}

// The button's pointer is null when the publisher takes no fax orders, so no order can leave by a
// method that is not offered. EmailOrderClick keeps the same rule.
void EntryDlg::FaxOrderClick() {
    if (faxOrderBtn_) PlaceOrder(OrderMethod::Fax);
}

void EntryDlg::EmailOrderClick() {
    if (emailOrderBtn_) PlaceOrder(OrderMethod::Email);
}

// Company is not required, and of fax number and email address only the one the chosen method
// uses: a fax order passes with an empty email field, an email order with an empty fax field. For
// a free product the search ends before the card fields, which no longer exist then.
QWidget* EntryDlg::FirstMissing(OrderMethod method) const {
    if (!Filled(nameTE_)) return nameTE_;
    if (!addressModified_) return addressTE_;
    if (!Filled(cityStateZipTE_)) return cityStateZipTE_;
    if (!Filled(dayPhoneTE_)) return dayPhoneTE_;
    QLineEdit* own = method == OrderMethod::Fax ? faxTE_ : emailTE_;
    if (!Filled(own)) return own;
    if (product_.isFree()) return nullptr;
    if (!Filled(cardNumberTE_)) return cardNumberTE_;
    if (!Filled(expiresTE_)) return expiresTE_;
    return nullptr;
}

// The message is written only together with a returned field, so the caller may read it only when
// the result is not null. The email address is checked for email orders alone. The free product's
// exit must stay ahead of the card checks, because the deleted fields would read as empty text.
QWidget* EntryDlg::FirstMistyped(OrderMethod method, QString& why) const {
    if (method == OrderMethod::Email && !IsEmailAddress(FieldText(emailTE_, kCustomerEmailCapacity))) {
        why = QStringLiteral("Please check the email address: it should read like name@example.com.");
        return emailTE_;
    }
    if (product_.isFree()) return nullptr;
    if (!IsCardNumber(FieldText(cardNumberTE_, kCardNumberCapacity))) {
        why = QStringLiteral("Please check the card number: it should have 12 to 19 digits, as "
                             "they stand on the card.");
        return cardNumberTE_;
    }
    if (!IsCardExpiry(FieldText(expiresTE_, kCardExpirationCapacity), Today())) {
        why = QStringLiteral("Please check the expiration date: it should read MM/YY or MM/YYYY, "
                             "and the card must not have expired.");
        return expiresTE_;
    }
    return nullptr;
}

YearMonth EntryDlg::Today() {
    // A month given to SetToday wins; otherwise the system date is read afresh on each call, so a
    // dialog left open past the end of a month checks against the new one.
    if (today_) return *today_;
    const QDate now = QDate::currentDate();
    return {now.year(), now.month()};
}

// Both checks come before the first assignment to the order. A refused form therefore leaves the
// order as it was and the dialog open, with the focus on the field to correct.
void EntryDlg::PlaceOrder(OrderMethod method) {
    if (QWidget* missing = FirstMissing(method)) {
        platform::ShowMessageBox(this, QStringLiteral("Please complete all fields, then try again."),
                                 QStringLiteral("Unlocker Entry Form Incomplete"),
                                 QMessageBox::Warning);
        // The customer goes on where the form wants something.
        missing->setFocus(Qt::OtherFocusReason);
        return;
    }
    QString why;
    if (QWidget* mistyped = FirstMistyped(method, why)) {
        platform::ShowMessageBox(this, why, QStringLiteral("Unlocker Entry Form Incomplete"),
                                 QMessageBox::Warning);
        mistyped->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, the customer's next key replaces the wrong entry.
        if (auto* line = qobject_cast<QLineEdit*>(mistyped)) line->selectAll();
        return;
    }
    order_.method = method;
    order_.customerName = FieldText(nameTE_, kCustomerNameCapacity);
    order_.company = FieldText(companyTE_, kCompanyCapacity);
    order_.address = AddressText(addressTE_);
    order_.cityStateZip = FieldText(cityStateZipTE_, kCityStateZipCapacity);
    order_.customerEmail = FieldText(emailTE_, kCustomerEmailCapacity);
    order_.dayPhone = FieldText(dayPhoneTE_, kDayPhoneCapacity);
    order_.customerFax = FieldText(faxTE_, kCustomerFaxCapacity);
    // For a free product the card number and the expiry come out empty here, since their fields
    // are null.
    order_.cardNumber = FieldText(cardNumberTE_, kCardNumberCapacity);
    order_.cardExpiration = FieldText(expiresTE_, kCardExpirationCapacity);
    // Reset first, so that a brand already in the order does not survive when the list is gone or
    // has no selected entry.
    order_.cardBrand = CardBrand::None;
    if (cardList_) {
        if (const QListWidgetItem* item = cardList_->currentItem(); item && item->isSelected())
            order_.cardBrand = static_cast<CardBrand>(item->data(Qt::UserRole).toInt());
    }
    done(1);
}

}  // namespace unlocker
