/*
 * Builds the dialog that adds or edits one product and carries the data between the record and the
 * fields. Fill keeps a copy of the record and its mode and loads the fields; OKButtonClick checks
 * them and accepts only when all checks pass; Record then lays the field contents over the kept
 * copy. Editing locks the code and the price, and closing the dialog by any result unlocks them.
 * Records hold Windows-1252 and the fields Unicode, so text is converted on each crossing.
 */
#include "catalogue/gui/pr_edit_dlg.h"

#include "catalogue/gui/currency_edit.h"
#include "catalogue/product_record.h"
#include "catalogue/product_texts.h"
#include "platform/gui/fonts.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>

#include <iterator>

namespace orvandel {
namespace {

// The size below the menu bar; the dialog itself is higher by the height of the bar.
constexpr int kClientWidth = 545;
constexpr int kClientHeight = 277;
const QColor kSilver(192, 192, 192);

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->move(x, y);
    // No layout manages the labels, so each must be sized to its text here.
    label->adjustSize();
    return label;
}

// The same edit on either kind of field; read-only fields are not changed.
template <class Edit>
void Apply(QWidget* target, Edit edit) {
    // The currency field is a QLineEdit as well and takes this branch. Any other widget, or null,
    // is left alone.
    if (auto* line = qobject_cast<QLineEdit*>(target)) edit(line, line->isReadOnly());
    else if (auto* box = qobject_cast<QPlainTextEdit*>(target)) edit(box, box->isReadOnly());
}

}  // namespace

TPrEditDlg::TPrEditDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("PrEditDlg"));
    setWindowTitle(QStringLiteral("Add Product"));
    // A dialog border without system menu or close box: it is left by its buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    // Set before the children are made, because the labels and the menu bar are measured with the
    // font they inherit.
    setFont(platform::MapFont(QStringLiteral("System"), 13));

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    auto addItem = [this](const char* name, const QString& caption, const QKeySequence& key,
                          void (TPrEditDlg::*handler)()) {
        QAction* item = Edit1->addAction(caption);
        item->setObjectName(QLatin1String(name));
        item->setShortcut(key);
        connect(item, &QAction::triggered, this, handler);
        return item;
    };
    Cut1 = addItem("Cut1", QStringLiteral("Cu&t"), QKeySequence(QStringLiteral("Ctrl+X")),
                   &TPrEditDlg::Cut1Click);
    Copy1 = addItem("Copy1", QStringLiteral("&Copy"), QKeySequence(QStringLiteral("Ctrl+C")),
                    &TPrEditDlg::Copy1Click);
    Paste1 = addItem("Paste1", QStringLiteral("&Paste"), QKeySequence(QStringLiteral("Ctrl+V")),
                     &TPrEditDlg::Paste1Click);
    Select1 = addItem("Select1", QStringLiteral("Se&lect All"), QKeySequence(),
                      &TPrEditDlg::Select1Click);
    Clear1 = addItem("Clear1", QStringLiteral("Clear"), QKeySequence(), &TPrEditDlg::Clear1Click);
    // Measured after the menu is filled, as an empty bar would give another height. The client
    // area and the final dialog size both build on it.
    const int menuHeight = MainMenu1->sizeHint().height();
    MainMenu1->setGeometry(0, 0, kClientWidth, menuHeight);

    // The client area lies below the menu bar, as a window's does.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setGeometry(0, menuHeight, kClientWidth, kClientHeight);

    CodeLabel = MakeLabel(client, "CodeLabel", QStringLiteral("Product C&ode (5-10 chars):"), 15, 12);
    CodeTE = new QLineEdit(client);
    CodeTE->setObjectName(QStringLiteral("CodeTE"));
    CodeTE->setGeometry(196, 8, 97, 24);
    // Only the upper limit is kept by the field; the lower one is checked on saving.
    CodeTE->setMaxLength(10);

    NameLabel = MakeLabel(client, "NameLabel", QStringLiteral("Product &Name:"), 90, 41);
    NameTE = new QLineEdit(client);
    NameTE->setObjectName(QStringLiteral("NameTE"));
    NameTE->setGeometry(196, 37, 161, 24);
    NameTE->setMaxLength(30);

    PriceLabel = MakeLabel(client, "PriceLabel", QStringLiteral("&Price:"), 148, 67);
    PriceTE = new TCurrencyEdit(client);
    PriceTE->setObjectName(QStringLiteral("PriceTE"));
    // An amount of 1234.5 shows as "$1,234.50" and -1234.5 as "($1,234.50)".
    PriceTE->SetDisplayFormat(QStringLiteral("$,0.00;($,0.00)"));
    PriceTE->setGeometry(196, 66, 84, 25);

    DescLabel = MakeLabel(client, "DescLabel", QStringLiteral("&Description:"), 16, 84);
    PrDescMemo = new QPlainTextEdit(client);
    PrDescMemo->setObjectName(QStringLiteral("PrDescMemo"));
    PrDescMemo->setGeometry(16, 104, 513, 117);
    PrDescMemo->setFont(platform::MapFont(QStringLiteral("QuickType"), 13));
    // Otherwise Tab would be typed into the description and the tab order below would stop there.
    PrDescMemo->setTabChangesFocus(true);
    QPalette black = PrDescMemo->palette();
    black.setColor(QPalette::Text, Qt::black);
    PrDescMemo->setPalette(black);

    // Each field is named by the label beside it, as a screen reader says it.
    CodeLabel->setBuddy(CodeTE);
    NameLabel->setBuddy(NameTE);
    PriceLabel->setBuddy(PriceTE);
    DescLabel->setBuddy(PrDescMemo);

    OKButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton),
                               QStringLiteral("&Save"), client);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(437, 236, 93, 27);
    // Enter in a one-line field presses Save. The price field reads its text first and then lets
    // the key through.
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &TPrEditDlg::OKButtonClick);

    CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                   QStringLiteral("&Cancel"), client);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(16, 236, 89, 27);
    // With auto-default on, Cancel would take over the default role while it has the focus, and
    // Enter would discard the input.
    CancelButton->setAutoDefault(false);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    // Tab goes as the fields stand on screen: down the fields, then the buttons left to right.
    QWidget* const order[] = {CodeTE, NameTE, PriceTE, PrDescMemo, CancelButton, OKButton};
    // Each call links only two neighbours, so the pairs must be set from first to last to form the
    // chain.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    setFixedSize(kClientWidth, menuHeight + kClientHeight);
}

// Must come before the dialog is shown for a product, since the same dialog can serve several in
// turn and would still hold the last one's texts.
void TPrEditDlg::Fill(const ProductRecord& record, Mode mode) {
    record_ = record;
    mode_ = mode;
    CodeTE->setText(platform::FromCp1252(record.Code));
    NameTE->setText(platform::FromCp1252(record.Name));
    SetDescription(record.Description);
    if (mode == Mode::Add) {
        setWindowTitle(QStringLiteral("Add Product"));
        // Needed when the previous use was an edit whose lock is still on; otherwise it does
        // nothing.
        UnlockCodeAndPrice();
        // Written directly, then the amount: an amount already 0 leaves the text "0".
        PriceTE->setText(QStringLiteral("0"));
        // An amount left from an earlier product differs from 0, so this resets it and the text
        // becomes "$0.00".
        PriceTE->SetValue(0);
        CodeTE->setFocus();
    } else {
        setWindowTitle(QStringLiteral("Edit Product"));
        // The stored price text is shown as it stands and the field's own amount is not set. The
        // lock below keeps the field from reading and reformatting that text when it is left.
        PriceTE->setText(platform::FromCp1252(record.Price));
        NameTE->setFocus();
        LockCodeAndPrice();
    }
}

// Starts from the kept copy, so whatever the fields do not show passes through unchanged. When
// editing, the code also comes from the copy and not from its field.
ProductRecord TPrEditDlg::Record() const {
    ProductRecord r = record_;
    if (mode_ == Mode::Add) r.Code = platform::ToCp1252(CodeTE->text());
    r.Name = platform::ToCp1252(NameTE->text());
    r.Price = PriceFromField(platform::ToCp1252(PriceTE->text()));
    r.Description = Description();
    return r;
}

void TPrEditDlg::LockCodeAndPrice() {
    // A second pass would save the silver palettes as the originals, and unlocking could no longer
    // bring the normal colours back.
    if (locked_) return;
    locked_ = true;
    codePalette_ = CodeTE->palette();
    pricePalette_ = PriceTE->palette();
    // The cast gives both list elements one type, which the loop over a braced list needs.
    for (QLineEdit* field : {CodeTE, static_cast<QLineEdit*>(PriceTE)}) {
        field->setReadOnly(true);
        QPalette silver = field->palette();
        silver.setColor(QPalette::Base, kSilver);
        field->setPalette(silver);
    }
}

void TPrEditDlg::UnlockCodeAndPrice() {
    if (!locked_) return;
    locked_ = false;
    CodeTE->setReadOnly(false);
    CodeTE->setPalette(codePalette_);
    PriceTE->setReadOnly(false);
    PriceTE->setPalette(pricePalette_);
}

// Both accept and reject end here, so one place covers every way out. The base class emits its
// signals first, so slots connected to them still see the fields locked.
void TPrEditDlg::done(int result) {
    QDialog::done(result);
    UnlockCodeAndPrice();
}

std::string TPrEditDlg::Description() const {
    // The raw text keeps no-break spaces; both kinds of separator are line breaks.
    QString text = PrDescMemo->document()->toRawText();
    // The raw text separates paragraphs with U+2029 and forced line breaks with U+2028, neither of
    // which Windows-1252 can hold, so they are replaced before the conversion.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return EditorToDescription(platform::ToCp1252(text));
}

void TPrEditDlg::SetDescription(const std::string& description) {
    // Setting the text this way also empties the undo history, so undo cannot bring back another
    // product's description.
    PrDescMemo->setPlainText(platform::FromCp1252(DescriptionToEditor(description)));
}

// The checks run from cheap to costly, and the first that fails shows its message, moves the focus
// and leaves the dialog open.
void TPrEditDlg::OKButtonClick() {
    if (CodeTE->text().size() <= 4 || NameTE->text().size() <= 4) {
        platform::PlainMessage(this, QStringLiteral("Product codes and names must be at least 5 characters"));
        // The keyboard goes to the field at fault, ready for mending.
        QLineEdit* fault = CodeTE->text().size() <= 4 && !CodeTE->isReadOnly() ? CodeTE : NameTE;
        fault->setFocus();
        fault->selectAll();
        return;
    }
    // Asked only when adding, because an edited product's own code is on file already. Without a
    // callback the question is skipped.
    if (mode_ == Mode::Add && codeTaken_ && codeTaken_(platform::ToCp1252(CodeTE->text()))) {
        platform::PlainMessage(this, QStringLiteral("A product with the code ") + CodeTE->text() +
                                         QStringLiteral(" is already on file."));
        CodeTE->setFocus();
        CodeTE->selectAll();
        return;
    }
    // A record holds no more; cutting it silently would lose the end of the text.
    if (Description().size() > ProductRecord::kDescCapacity) {
        platform::PlainMessage(this, QStringLiteral(
            "Product descriptions must be at most 1023 characters (a line break counts as two)"));
        PrDescMemo->setFocus();
        return;
    }
    accept();
}

QWidget* TPrEditDlg::Target() const {
    // The dialog remembers its focus widget while a menu is open, so a command still finds the
    // field it was called from. With a button focused, the name field stands in.
    QWidget* focused = focusWidget();
    if (focused == PrDescMemo || focused == CodeTE || focused == PriceTE) return focused;
    return NameTE;
}

void TPrEditDlg::Cut1Click() {
    Apply(Target(), [](auto* field, bool readOnly) {
        // Skipped on the locked code and price, which must stay as the record has them.
        if (!readOnly) field->cut();
    });
}

void TPrEditDlg::Copy1Click() {
    // Copying changes nothing, so read-only fields allow it too.
    Apply(Target(), [](auto* field, bool) { field->copy(); });
}

void TPrEditDlg::Paste1Click() {
    Apply(Target(), [](auto* field, bool readOnly) {
        // In the code and name fields the length limit still cuts what is pasted.
        if (!readOnly) field->paste();
    });
}

void TPrEditDlg::Select1Click() {
    Apply(Target(), [](auto* field, bool) { field->selectAll(); });
}

void TPrEditDlg::Clear1Click() {
    Apply(Target(), [](auto* field, bool readOnly) {
        // In the description this also drops the undo history, so the text cannot be brought back
        // by undo.
        if (!readOnly) field->clear();
    });
}

}  // namespace orvandel
