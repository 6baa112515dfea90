/*
 * Lets the user choose mail sources and an orders folder, runs the import with a progress bar for
 * long runs, and shows what came of it. The list widget and the line edit are themselves the store
 * of the choice: the getters read them back, and SetChoice fills them from saved texts. Whatever
 * changes the sources or the folder leads to UpdateButtons, which keeps Import disabled until both
 * are present. RunMailImport passes progress and cancellation between the import and the dialog,
 * and the resulting report goes to ShowReport, which refills the results window and blocks until
 * it is closed.
 */
#include "email/gui/mail_import_dlg.h"

#include "platform/gui/qt_text.h"
#include "platform/gui/wait_cursor.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>
#include <memory>

namespace orvandel {
namespace {

// Runs of more messages than this get a progress bar.
constexpr std::size_t kProgressThreshold = 300;

// Goes through UTF-8, the same encoding the saved texts use, so a path survives the trip from
// widget to settings and back.
std::filesystem::path ToPath(const QString& text) { return platform::ToUtf8(text); }

}  // namespace

// Builds the widgets, the layout and the connections, in that order. Widgets are children of the
// dialog, which deletes them. The object names give each control a stable handle for lookup.
TImportDlg::TImportDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("ImportDlg"));
    setWindowTitle(QStringLiteral("Import Email Orders"));
    setModal(true);

    auto* fromLabel = new QLabel(
        QStringLiteral("&Messages from (mbox files, Maildir folders, saved .eml messages):"), this);
    MailboxList = new QListWidget(this);
    MailboxList->setObjectName(QStringLiteral("MailboxList"));
    MailboxList->setAccessibleName(QStringLiteral("Messages from"));
    MailboxList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Room for about 60 characters by six lines, measured in the current font so that it follows
    // the user's font size.
    MailboxList->setMinimumSize(MailboxList->fontMetrics().horizontalAdvance(QString(60, QLatin1Char('x'))),
                                MailboxList->fontMetrics().height() * 6);
    // The buddy makes the label's mnemonic, Alt+M, move the focus to the list.
    fromLabel->setBuddy(MailboxList);

    AddFilesBtn = new QPushButton(QStringLiteral("Add &Files..."), this);
    AddFilesBtn->setObjectName(QStringLiteral("AddFilesBtn"));
    AddMaildirBtn = new QPushButton(QStringLiteral("Add Mail&dir..."), this);
    AddMaildirBtn->setObjectName(QStringLiteral("AddMaildirBtn"));
    RemoveBtn = new QPushButton(QStringLiteral("&Remove"), this);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));

    auto* ordersLabel = new QLabel(QStringLiteral("&Orders folder (the order files go here):"), this);
    OrdersFolderTE = new QLineEdit(this);
    OrdersFolderTE->setObjectName(QStringLiteral("OrdersFolderTE"));
    OrdersFolderTE->setAccessibleName(QStringLiteral("Orders folder"));
    ordersLabel->setBuddy(OrdersFolderTE);
    BrowseBtn = new QPushButton(QStringLiteral("&Browse..."), this);
    BrowseBtn->setObjectName(QStringLiteral("BrowseBtn"));

    auto* buttons = new QDialogButtonBox(this);
    ImportBtn = buttons->addButton(QStringLiteral("&Import"), QDialogButtonBox::AcceptRole);
    ImportBtn->setObjectName(QStringLiteral("ImportBtn"));
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setText(QStringLiteral("&Cancel"));
    // Push buttons in a dialog are auto-default, so Enter would press whichever has the focus or
    // comes next. Turning that off here leaves Enter to Import.
    for (QPushButton* b : {AddFilesBtn, AddMaildirBtn, RemoveBtn, BrowseBtn, CancelBtn})
        b->setAutoDefault(false);
    ImportBtn->setDefault(true);

    auto* sourceButtons = new QVBoxLayout;
    sourceButtons->addWidget(AddFilesBtn);
    sourceButtons->addWidget(AddMaildirBtn);
    sourceButtons->addWidget(RemoveBtn);
    sourceButtons->addStretch();
    // Constructed with the dialog as parent, the grid becomes its layout and takes over the nested
    // button column.
    auto* grid = new QGridLayout(this);
    grid->addWidget(fromLabel, 0, 0, 1, 2);
    grid->addWidget(MailboxList, 1, 0);
    grid->addLayout(sourceButtons, 1, 1);
    grid->addWidget(ordersLabel, 2, 0, 1, 2);
    grid->addWidget(OrdersFolderTE, 3, 0);
    grid->addWidget(BrowseBtn, 3, 1);
    grid->addWidget(buttons, 4, 0, 1, 2);
    // Extra height goes to the list row; the other rows keep their natural size.
    grid->setRowStretch(1, 1);

    connect(AddFilesBtn, &QPushButton::clicked, this, &TImportDlg::AddFilesBtnClick);
    connect(AddMaildirBtn, &QPushButton::clicked, this, &TImportDlg::AddMaildirBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TImportDlg::RemoveBtnClick);
    connect(BrowseBtn, &QPushButton::clicked, this, &TImportDlg::BrowseBtnClick);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Selection affects Remove and the folder text affects Import. A change in the number of rows
    // has no connection here, so the methods that add or remove rows call UpdateButtons
    // themselves.
    connect(MailboxList, &QListWidget::itemSelectionChanged, this, &TImportDlg::UpdateButtons);
    connect(OrdersFolderTE, &QLineEdit::textChanged, this, &TImportDlg::UpdateButtons);
    // Sets the starting state: with no rows and no folder, both Remove and Import are disabled.
    UpdateButtons();
}

// Gives the sources in list order, which is the order they were added in.
std::vector<std::filesystem::path> TImportDlg::Sources() const {
    std::vector<std::filesystem::path> sources;
    for (int i = 0; i < MailboxList->count(); ++i) sources.push_back(ToPath(MailboxList->item(i)->text()));
    return sources;
}

std::filesystem::path TImportDlg::OrdersFolder() const {
    // Separators are normalised for use as a path, while OrdersFolderText gives the trimmed text
    // as typed, for saving.
    return ToPath(QDir::fromNativeSeparators(OrdersFolderTE->text().trimmed()));
}

void TImportDlg::SuggestOrdersFolder(const QString& folder) {
    // Fills the field only when it is blank, so a folder typed or restored earlier is not replaced
    // by the default.
    if (OrdersFolderTE->text().trimmed().isEmpty()) OrdersFolderTE->setText(folder);
}

// Replaces the whole choice. The texts are those SourceTexts and OrdersFolderText return, so
// saving and restoring gives the same list.
void TImportDlg::SetChoice(const std::vector<std::string>& sources, const QString& ordersFolder) {
    MailboxList->clear();
    QStringList paths;
    for (const std::string& source : sources) paths << platform::FromUtf8(source);
    // Going through AddSources gives restored rows the same duplicate check and tooltips as rows
    // added by hand.
    AddSources(paths);
    OrdersFolderTE->setText(ordersFolder);
}

std::vector<std::string> TImportDlg::SourceTexts() const {
    std::vector<std::string> sources;
    for (int i = 0; i < MailboxList->count(); ++i) sources.push_back(platform::ToUtf8(MailboxList->item(i)->text()));
    return sources;
}

QString TImportDlg::OrdersFolderText() const { return OrdersFolderTE->text().trimmed(); }

void TImportDlg::AddSources(const QStringList& paths) {
    for (const QString& path : paths) {
        // Each path is checked against the rows present at that moment, so repeats within one call
        // are caught too. The comparison is of text, not of files: "/mail/Inbox" given twice makes
        // one row, but "/mail/Inbox" and "/mail/./Inbox" make two.
        if (!MailboxList->findItems(path, Qt::MatchExactly).isEmpty()) continue;
        MailboxList->addItem(path);
        // The new row is the last one; its tooltip shows the path in full when the list is too
        // narrow for it.
        MailboxList->item(MailboxList->count() - 1)->setToolTip(path);
    }
    // Adding rows does not change the selection, so no signal would enable Import after the first
    // source.
    UpdateButtons();
}

void TImportDlg::AddFilesBtnClick() {
    QFileDialog dialog(this, QStringLiteral("Select mailbox files or saved messages"));
    dialog.setObjectName(QStringLiteral("MailFilesDlg"));
    // Qt's own dialog is used in place of the desktop's, so the options and object name set here
    // apply to it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Where the mail programs keep their mailboxes, not wherever the desk was started.
    dialog.setDirectory(platform::FromUtf8(MailProgramFolder(ToPath(QDir::homePath())).string()));
    // An mbox file often has no extension at all ("Inbox"), so every file is offered first.
    dialog.setNameFilters({QStringLiteral("All Files (*)"),
                           QStringLiteral("Mail (*.mbox *.mbx *.eml *.msg)")});
    if (dialog.exec() == QDialog::Accepted) AddSources(dialog.selectedFiles());
}

void TImportDlg::AddMaildirBtnClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select a Maildir folder"),
        platform::FromUtf8(MailProgramFolder(ToPath(QDir::homePath())).string()),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    // An empty name means the chooser was cancelled, and the list stays as it is.
    if (!folder.isEmpty()) AddSources({folder});
}

void TImportDlg::RemoveBtnClick() {
    // Deleting an item also takes it out of its list widget. selectedItems returns a separate list
    // of pointers, so it is not disturbed while the rows disappear.
    qDeleteAll(MailboxList->selectedItems());
    // Removing the last row must disable Import, which depends on the row count and not on the
    // selection.
    UpdateButtons();
}

void TImportDlg::BrowseBtnClick() {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Select the folder the orders go to"), OrdersFolderTE->text(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    if (!folder.isEmpty()) OrdersFolderTE->setText(folder);
}

void TImportDlg::UpdateButtons() {
    RemoveBtn->setEnabled(!MailboxList->selectedItems().isEmpty());
    // A folder of blanks counts as none. This checks presence only, not whether the sources or the
    // folder exist.
    ImportBtn->setEnabled(MailboxList->count() > 0 && !OrdersFolderTE->text().trimmed().isEmpty());
}

// Builds an empty report window, kept and refilled by ShowReport for each run. Unlike the import
// dialog it does not ask for a close button in the title bar; OK is the way out it offers.
TImportResults::TImportResults(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("ImportResults"));
    setWindowTitle(QStringLiteral("Import Results"));
    setModal(true);

    auto* form = new QFormLayout;
    // Makes one read-only counter row, adds it to the form and returns the edit for ShowReport to
    // fill.
    const auto field = [&](const QString& caption, const char* name) {
        auto* edit = new QLineEdit(QStringLiteral("0"), this);
        edit->setObjectName(QString::fromLatin1(name));
        // The accessible name is the caption without its last character and any mnemonic mark:
        // "Messages read:" becomes "Messages read". A caption must therefore end in a colon, or it
        // loses a letter.
        edit->setAccessibleName(caption.chopped(1).remove(QLatin1Char('&')));
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Caps the width at eleven digits, which keeps the counters narrow however wide the window
        // gets.
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000000000")));
        form->addRow(caption, edit);
        return edit;
    };
    ReadTE = field(QStringLiteral("Messages read:"), "ReadTE");
    ImportedTE = field(QStringLiteral("Orders imported:"), "ImportedTE");
    AlreadyTE = field(QStringLiteral("Already imported:"), "AlreadyTE");
    WithoutTE = field(QStringLiteral("Without an order:"), "WithoutTE");
    UnreadTE = field(QStringLiteral("Not readable:"), "UnreadTE");

    auto* listLabel = new QLabel(QStringLiteral("&Not imported, and why:"), this);
    UnreadList = new QListWidget(this);
    UnreadList->setObjectName(QStringLiteral("UnreadList"));
    UnreadList->setAccessibleName(QStringLiteral("Not imported, and why"));
    // Every reason whole: the lines wrap at the list's width, never run out of sight.
    UnreadList->setWordWrap(true);
    UnreadList->setTextElideMode(Qt::ElideNone);
    // Lays the rows out again on each resize; otherwise the wrapped lines would keep the breaks of
    // the old width.
    UnreadList->setResizeMode(QListView::Adjust);
    UnreadList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    UnreadList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    UnreadList->setSpacing(3);  // one message apart from the next
    UnreadList->setMinimumSize(UnreadList->fontMetrics().horizontalAdvance(QString(70, QLatin1Char('x'))),
                               UnreadList->fontMetrics().height() * 8);
    listLabel->setBuddy(UnreadList);
    HintLabel = new QLabel(QStringLiteral(
        "A message without an order is ordinary mail: nothing needs doing. A message that is not "
        "readable can be saved from the mail program as a text file and decoded with Decode "
        "Email Orders, File..."), this);
    HintLabel->setObjectName(QStringLiteral("HintLabel"));
    HintLabel->setWordWrap(true);
    StoppedLabel = new QLabel(this);
    StoppedLabel->setObjectName(QStringLiteral("StoppedLabel"));
    StoppedLabel->setWordWrap(true);
    // Lets the user select and copy the reason, for example a server's error text.
    StoppedLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setText(QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(StoppedLabel);
    layout->addWidget(listLabel);
    // The list takes the spare height, since its length varies most from one report to the next.
    layout->addWidget(UnreadList, 1);
    layout->addWidget(HintLabel);
    layout->addWidget(buttons);
}

// Builds the two-line text of a row: what identifies the message, then why it was not imported. An
// entry with only the subject Books and the reason "no text part", not readable, gives "Books" in
// quotes, then "Not readable: no text part." The full stop is added here, so reasons come without
// one.
QString ImportEntryText(const ImportReport::Unread& entry, bool readable) {
    // The message by its date, sender and subject, as the mail program lists it; a source
    // that could not be read at all by its path.
    QStringList names;
    // Empty parts are skipped rather than joined, so a missing sender leaves no stray comma.
    if (!entry.date.empty()) names << platform::FromUtf8(entry.date);
    if (!entry.from.empty()) names << platform::FromUtf8(entry.from);
    if (!entry.subject.empty()) names << QLatin1Char('"') + platform::FromUtf8(entry.subject) + QLatin1Char('"');
    if (names.isEmpty()) names << platform::FromUtf8(entry.where);
    return names.join(QStringLiteral(", ")) + QLatin1Char('\n') +
           (readable ? QStringLiteral("Without an order: ") : QStringLiteral("Not readable: ")) +
           platform::FromUtf8(entry.reason) + QLatin1Char('.');
}

// Replaces everything left from the previous report, then runs the window modally; the call
// returns when the user closes it.
void TImportResults::ShowReport(const ImportReport& report) {
    ReadTE->setText(QString::number(report.messagesRead));
    ImportedTE->setText(QString::number(report.ordersImported));
    AlreadyTE->setText(QString::number(report.alreadyImported));
    // This count and the next are the sizes of the lists shown below, so 3 without an order and 1
    // not readable give 4 rows.
    WithoutTE->setText(QString::number(report.withoutOrder.size()));
    UnreadTE->setText(QString::number(report.unreadable.size()));
    UnreadList->clear();
    // The failures first: they are the ones that may need the publisher.
    for (const auto& [entries, readable] : {std::pair{&report.unreadable, false},
                                            std::pair{&report.withoutOrder, true}}) {
        for (const auto& u : *entries) {
            // Constructing the item with the list as parent appends it and hands over ownership,
            // so clear() deletes it at the next report.
            auto* item = new QListWidgetItem(ImportEntryText(u, readable), UnreadList);
            // The row may show only date, sender and subject; the tooltip tells where the message
            // was found.
            item->setToolTip(platform::FromUtf8(u.where));
        }
    }
    // The hint explains the rows, so it is hidden when there are none.
    HintLabel->setVisible(UnreadList->count() > 0);
    QString stopped = platform::FromUtf8(report.stoppedBy);
    // Cancelling takes precedence over any text in stoppedBy, so the user reads of their own stop.
    if (report.cancelled) stopped = QStringLiteral("The import was stopped before its end.");
    StoppedLabel->setText(stopped);
    StoppedLabel->setVisible(!stopped.isEmpty());
    // The window is reused, so focus is put back on OK each time and Enter closes it at once.
    OKBtn->setFocus();
    exec();
}

// Runs the import on the calling thread and returns its result unchanged; the caller shows the
// error or the report.
platform::Result<ImportReport> RunMailImport(QWidget* parent, MailImport& import,
                           const std::vector<std::filesystem::path>& sources) {
    // Makes its dialog lazily, from the first progress call whose total is large enough, and owns
    // it until the run returns.
    class Bar : public ImportProgress {
    public:
        explicit Bar(QWidget* parent) : parent_(parent) {}
        bool Progress(std::size_t done, std::size_t total) override {
            // The threshold itself gets no bar: 300 messages run without one, 301 bring it up. The
            // maximum is set here once, from the total of this call.
            if (!dialog_ && total > kProgressThreshold) {
                dialog_ = std::make_unique<QProgressDialog>(
                    QStringLiteral("Importing orders from mail..."), QStringLiteral("Cancel"), 0,
                    static_cast<int>(std::min<std::size_t>(total, INT_MAX)), parent_);
                dialog_->setObjectName(QStringLiteral("ImportProgress"));
                dialog_->setWindowTitle(QStringLiteral("Import Email Orders"));
                dialog_->setWindowModality(Qt::WindowModal);
                dialog_->setMinimumDuration(0);
                // Keeps the dialog from resetting or hiding when the value reaches the maximum; it
                // goes away with the Bar object instead.
                dialog_->setAutoClose(false);
                dialog_->setAutoReset(false);
            }
            // Without a dialog there is nothing to cancel with, so the import is told to carry on.
            if (!dialog_) return true;
            // For a modal progress dialog setValue also processes pending events, which is how a
            // click on Cancel is noticed before the next line reads it.
            dialog_->setValue(static_cast<int>(std::min<std::size_t>(done, INT_MAX)));
            return !dialog_->wasCanceled();
        }

    private:
        QWidget* parent_;
        std::unique_ptr<QProgressDialog> dialog_;
    } bar(parent);
    // The wait cursor lasts until this function returns, covering short runs that show no bar.
    platform::WaitCursor busy;
    return import.Run(sources, &bar);
}

}  // namespace orvandel
