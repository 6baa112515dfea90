/*
 * Builds and runs the modal window in which card key pairs are listed, made, copied, removed and
 * backed up, and in which the key text is edited. The key store holds the pairs and the list only
 * mirrors it, row for pair in the same order, so a row number serves as the index into the store,
 * and a change to the store has to be followed by a refill of the list. Pair changes go to the
 * store at once, while the key text stays in its field until the window closes and is then put
 * into the desk's settings.
 */
#include "email/gui/card_keys_dlg.h"

#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "email/card_keys.h"
#include "shell/desk.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace orvandel {
namespace {

constexpr int kCopiedShownMs = 3000;

}  // namespace

// Only builds and wires the widgets; exec() fills them at each showing. Widgets made with the
// dialog as parent are deleted with it by Qt, and the inner layouts find their owner when they are
// added to the outer one. CustomizeWindowHint drops the default window decorations, so the title
// and the close button are asked for by name.
TCardKeysDlg::TCardKeysDlg(Desk& desk, CardKeyStore& keys, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      desk_(desk), keys_(keys) {
    setObjectName(QStringLiteral("CardKeysDlg"));
    setWindowTitle(QStringLiteral("Card Keys"));
    setModal(true);
    const QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);

    auto* pairsLabel = new QLabel(QStringLiteral("Key &pairs (tried in this order on sealed card numbers):"), this);
    KeyList = new QTreeWidget(this);
    KeyList->setObjectName(QStringLiteral("KeyList"));
    KeyList->setAccessibleName(QStringLiteral("Key pairs"));
    KeyList->setColumnCount(2);
    KeyList->setHeaderLabels({QStringLiteral("Label"), QStringLiteral("Public key")});
    KeyList->setRootIsDecorated(false);
    KeyList->setUniformRowHeights(true);
    KeyList->setAllColumnsShowFocus(true);
    KeyList->header()->setStretchLastSection(true);
    // Keeps about eight text lines of height, however few pairs there are.
    KeyList->setMinimumHeight(KeyList->fontMetrics().height() * 8);
    pairsLabel->setBuddy(KeyList);

    auto* publicLabel =
        new QLabel(QStringLiteral("Public &key for the product file (card_public_key):"), this);
    PublicKeyEdit = new QLineEdit(this);
    PublicKeyEdit->setObjectName(QStringLiteral("PublicKeyEdit"));
    PublicKeyEdit->setAccessibleName(QStringLiteral("Public key"));
    PublicKeyEdit->setReadOnly(true);
    PublicKeyEdit->setFont(mono);
    // Measured with the fixed font the field was just given, not with the dialog's own; in such a
    // font each hex digit is as wide as the zeros counted here.
    PublicKeyEdit->setMinimumWidth(QFontMetrics(mono).horizontalAdvance(QString(66, QLatin1Char('0'))));
    publicLabel->setBuddy(PublicKeyEdit);

    NewKeyPairBtn = new QPushButton(QStringLiteral("&New Key Pair..."), this);
    NewKeyPairBtn->setObjectName(QStringLiteral("NewKeyPairBtn"));
    CopyPublicKeyBtn = new QPushButton(QStringLiteral("Cop&y Public Key"), this);
    CopyPublicKeyBtn->setObjectName(QStringLiteral("CopyPublicKeyBtn"));
    RemoveBtn = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the key text
    // field could then press one of these.
    for (QPushButton* b : {NewKeyPairBtn, CopyPublicKeyBtn, RemoveBtn}) b->setAutoDefault(false);
    // A sign that the copy happened, next to the button, for a few seconds.
    // Its room is kept while it is empty, so the buttons do not move.
    CopiedLabel = new QLabel(this);
    CopiedLabel->setObjectName(QStringLiteral("CopiedLabel"));
    CopiedLabel->setMinimumHeight(CopiedLabel->fontMetrics().height());
    copiedTimer_ = new QTimer(this);
    copiedTimer_->setSingleShot(true);
    copiedTimer_->setInterval(kCopiedShownMs);
    connect(copiedTimer_, &QTimer::timeout, CopiedLabel, &QLabel::clear);

    auto* keyTextLabel = new QLabel(
        QStringLiteral("Key &text, for unlockers packed without a public key (empty: the default):"), this);
    CardKeyEdit = new QLineEdit(this);
    CardKeyEdit->setObjectName(QStringLiteral("CardKeyEdit"));
    CardKeyEdit->setAccessibleName(QStringLiteral("Key text"));
    // The echo mode changes only what is drawn: text() still gives the real key text, which done()
    // relies on.
    CardKeyEdit->setEchoMode(QLineEdit::Password);
    CardKeyEdit->setMaxLength(255);
    keyTextLabel->setBuddy(CardKeyEdit);
    ShowCardKeyCB = new QCheckBox(QStringLiteral("&Show"), this);
    ShowCardKeyCB->setObjectName(QStringLiteral("ShowCardKeyCB"));
    ShowCardKeyCB->setAccessibleName(QStringLiteral("Show the key text"));

    auto* buttons = new QDialogButtonBox(this);
    CloseBtn = buttons->addButton(QDialogButtonBox::Close);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    CloseBtn->setText(QStringLiteral("&Close"));

    auto* pairButtons = new QVBoxLayout;
    pairButtons->addWidget(NewKeyPairBtn);
    pairButtons->addWidget(CopyPublicKeyBtn);
    pairButtons->addWidget(CopiedLabel, 0, Qt::AlignHCenter);
    pairButtons->addWidget(RemoveBtn);
    pairButtons->addStretch();
    auto* grid = new QGridLayout;
    grid->addWidget(pairsLabel, 0, 0, 1, 2);
    grid->addWidget(KeyList, 1, 0);
    grid->addLayout(pairButtons, 1, 1);
    grid->addWidget(publicLabel, 2, 0, 1, 2);
    grid->addWidget(PublicKeyEdit, 3, 0, 1, 2);
    auto* keyText = new QHBoxLayout;
    keyText->addWidget(CardKeyEdit, 1);
    keyText->addWidget(ShowCardKeyCB);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(keyTextLabel);
    layout->addLayout(keyText);
    layout->addSpacing(8);
    layout->addWidget(buttons);

    connect(NewKeyPairBtn, &QPushButton::clicked, this, &TCardKeysDlg::NewKeyPairClick);
    connect(CopyPublicKeyBtn, &QPushButton::clicked, this, &TCardKeysDlg::CopyPublicKeyClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TCardKeysDlg::RemoveClick);
    connect(KeyList, &QTreeWidget::currentItemChanged, this, &TCardKeysDlg::SelectionChanged);
    // Wired to toggled rather than clicked, so that the setChecked(false) in exec() also comes
    // through here and hides a key text left showing last time.
    connect(ShowCardKeyCB, &QCheckBox::toggled, this, [this](bool on) {
        CardKeyEdit->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    });
    // Close has the reject role and so arrives as rejected. Like Escape and the title bar's close
    // button it ends in done(), so each of these ways out stores an edited key text; none of them
    // discards it.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The Tab key follows this array, not the order of creation: the public key field was made
    // before the buttons but comes after them here.
    QWidget* const order[] = {KeyList,       NewKeyPairBtn, CopyPublicKeyBtn, RemoveBtn,
                              PublicKeyEdit, CardKeyEdit,   ShowCardKeyCB,    CloseBtn};
    // Each call links one widget to the next, so the pairs must be set from the front; starting at
    // 1 gives every step a predecessor.
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Loads the fields afresh before the event loop starts, so edits made to the settings or the store
// since the last showing are seen. The first pair is selected.
int TCardKeysDlg::exec() {
    CardKeyEdit->setText(platform::FromUtf8(desk_.settings.CardKey));
    ShowCardKeyCB->setChecked(false);
    Refill(0);
    KeyList->setFocus();
    return QDialog::exec();
}

// The comparison is with the settings as they stand now, in UTF-8. Typing a letter and deleting it
// again therefore leaves CardKeyChanged alone; the flag is only ever set here, never cleared.
void TCardKeysDlg::done(int result) {
    // The key text counts as changed only when it was; an untouched one stays as found.
    const std::string keyText = platform::ToUtf8(CardKeyEdit->text());
    if (keyText != desk_.settings.CardKey) {
        desk_.settings.CardKey = keyText;
        desk_.settings.CardKeyChanged = true;
    }
    QDialog::done(result);
}

// Rebuilds the whole list from the store and selects the row nearest to the one asked for. With
// two pairs left and 2 asked for, the clamp gives row 1. An empty store skips the clamp, whose
// upper bound would be -1, below its lower one.
void TCardKeysDlg::Refill(int select) {
    KeyList->clear();
    const auto& pairs = keys_.Pairs();
    for (const CardKeyPair& pair : pairs) {
        // Made with the list as parent, the item is appended as the next row and belongs to the
        // list, whose clear() deletes it.
        auto* item = new QTreeWidgetItem(KeyList);
        item->setText(0, platform::FromUtf8(pair.label));
        item->setText(1, QString::fromLatin1(KeyHex(pair.publicKey)));
        item->setFont(1, QFontDatabase::systemFont(QFontDatabase::FixedFont));
    }
    KeyList->resizeColumnToContents(0);
    if (!pairs.empty())
        KeyList->setCurrentItem(KeyList->topLevelItem(std::clamp<int>(select, 0, int(pairs.size()) - 1)));
    // With an empty store no item becomes current, so the public key field and the buttons are
    // updated here instead of relying on the list's signal.
    SelectionChanged();
}

// Gives -1 when no row is current. Callers must test for that before the cast to size_t, which
// would turn it into a huge index.
int TCardKeysDlg::CurrentIndex() const {
    QTreeWidgetItem* item = KeyList->currentItem();
    return item ? KeyList->indexOfTopLevelItem(item) : -1;
}

// Runs on each change of the current row and at the end of Refill, so the key shown and the
// enabled buttons match the row that Copy and Remove will act on.
void TCardKeysDlg::SelectionChanged() {
    const int index = CurrentIndex();
    const bool any = index >= 0;
    PublicKeyEdit->setText(any ? QString::fromLatin1(KeyHex(keys_.Pairs()[std::size_t(index)].publicKey))
                               : QString());
    CopyPublicKeyBtn->setEnabled(any);
    RemoveBtn->setEnabled(any);
}

// On Cancel it returns false and leaves the label untouched. simplified() trims the ends and folds
// inner white space, so "  spring   list " becomes "spring list". An empty label is accepted;
// RemoveClick has a fallback name for it.
bool TCardKeysDlg::AskLabel(QString& label) {
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("NewKeyPairDlg"));
    ask.setWindowTitle(QStringLiteral("New Key Pair"));
    ask.setLabelText(QStringLiteral("&Label for the new key pair (for example the year or the product):"));
    ask.setTextValue(QString());
    if (ask.exec() != QDialog::Accepted) return false;
    label = ask.textValue().simplified();
    return true;
}

void TCardKeysDlg::NewKeyPairClick() {
    QString label;
    if (!AskLabel(label)) return;
    // The pair is on disk before its public key is shown anywhere.
    if (const auto made = keys_.MakeKeyPair(platform::ToUtf8(label)); !made) {
        platform::ShowMessageBox(this, platform::FromUtf8(ErrorText(made.GetError())), QApplication::applicationName());
        return;
    }
    // Selects the last pair of the store: with three pairs, row 2.
    Refill(int(keys_.Pairs().size()) - 1);
    KeyList->setFocus();
    RemindOfBackup();
}

void TCardKeysDlg::RemindOfBackup() {
    const auto answer = platform::ShowMessageBox(
        this,
        QStringLiteral("The new key pair is kept in the key file %1.\n\nWithout a copy of this file, "
                       "the orders whose card numbers are sealed for this pair can never be read "
                       "again once the file is lost. Save a copy now, away from this computer, and "
                       "again after each new key pair.")
            .arg(platform::FromUtf8(keys_.Path())),
        QStringLiteral("Back Up the Key File"), QMessageBox::Information,
        QMessageBox::Save | QMessageBox::Ok, QMessageBox::Save,
        {{QMessageBox::Save, QStringLiteral("&Save a Copy...")}, {QMessageBox::Ok, QStringLiteral("&Not Now")}});
    // Any other answer just returns; the pair is already in the store either way.
    if (answer == QMessageBox::Save) SaveKeyFileCopy();
}

// Does nothing when the file dialog is cancelled. Otherwise one message box reports the outcome,
// either the path of the copy or the store's error text.
void TCardKeysDlg::SaveKeyFileCopy() {
    QFileDialog dialog(this, QStringLiteral("Save a copy of the key file"));
    dialog.setObjectName(QStringLiteral("KeyCopyDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In save mode Qt itself asks before an existing file is chosen as the target.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QDir::homePath());
    dialog.selectFile(QStringLiteral("orvandel.keys"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    const QString target = dialog.selectedFiles().constFirst();
    const platform::Status saved = keys_.SaveCopy(platform::ToUtf8(target));
    platform::ShowMessageBox(this,
                             saved ? QStringLiteral("A copy of the key file was saved as %1.").arg(target)
                                   : platform::FromUtf8(ErrorText(saved.GetError())) + QLatin1Char('.'),
                             QApplication::applicationName());
}

void TCardKeysDlg::CopyPublicKeyClick() {
    const int index = CurrentIndex();
    if (index < 0) return;
    QGuiApplication::clipboard()->setText(
        QString::fromLatin1(KeyHex(keys_.Pairs()[std::size_t(index)].publicKey)));
    CopiedLabel->setText(QStringLiteral("Copied"));
    // Starting a running timer begins its time again: a second click after two seconds keeps the
    // sign up until five seconds after the first.
    copiedTimer_->start();
}

// Asks first, with Cancel passed as the default, and changes the list only once the store has
// removed the pair; on an error the list stays as it was.
void TCardKeysDlg::RemoveClick() {
    const int index = CurrentIndex();
    if (index < 0) return;
    const CardKeyPair& pair = keys_.Pairs()[std::size_t(index)];
    // A pair without a label is named by the first 16 hex digits of its public key, which can be
    // matched against the list. The name is a copy, and the pair is not touched again after
    // Remove.
    const QString name = pair.label.empty() ? QString::fromLatin1(KeyHex(pair.publicKey).substr(0, 16))
                                            : platform::FromUtf8(pair.label);
    const auto answer = platform::ShowMessageBox(
        this,
        QStringLiteral("Remove the key pair \"%1\"?\n\nOrders whose card numbers were sealed for "
                       "its public key can then no longer be read.")
            .arg(name),
        QStringLiteral("Remove Key Pair"), QMessageBox::Warning,
        QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel,
        {{QMessageBox::Yes, QStringLiteral("&Remove")}, {QMessageBox::Cancel, QStringLiteral("&Cancel")}});
    if (answer != QMessageBox::Yes) return;
    if (const auto removed = keys_.Remove(std::size_t(index)); !removed) {
        platform::ShowMessageBox(this, platform::FromUtf8(ErrorText(removed.GetError())), QApplication::applicationName());
        return;
    }
    // The same row number now holds the pair that followed the removed one, or, if the last was
    // removed, Refill falls back to the new last.
    Refill(index);
    KeyList->setFocus();
}

}  // namespace orvandel
