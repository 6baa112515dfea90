/*
 * Lists written replies with a checkbox each and sends the checked ones by SMTP or saves them as
 * draft files. SetReplies fills the table and must come before either button is of use; from then
 * on a table row and the reply at the same index in replies_ belong together, so sorting the table
 * would pair a row with another's reply. The check marks are the only selection state: both button
 * handlers walk the rows through Checked and report back through SetState. SetState blocks the
 * table's signals, so code that changes check marks calls UpdateButtons itself.
 */
#include "email/gui/send_window.h"

#include "email/smtp_send.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/wait_cursor.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

namespace orvandel {
namespace {

QString Q(const std::string& utf8) { return platform::FromUtf8(utf8); }

}  // namespace

TSendWindow::TSendWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("SendWindow"));
    setWindowTitle(QStringLiteral("Send Replies"));
    setModal(true);
    ReplyList = new QTableWidget(0, kColumns, this);
    ReplyList->setObjectName(QStringLiteral("ReplyList"));
    ReplyList->setAccessibleName(QStringLiteral("Replies"));
    ReplyList->setHorizontalHeaderLabels({QStringLiteral("Customer"), QStringLiteral("Address"),
                                          QStringLiteral("Product"), QStringLiteral("Subject"),
                                          QStringLiteral("Sent")});
    ReplyList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ReplyList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ReplyList->verticalHeader()->hide();
    ReplyList->horizontalHeader()->setStretchLastSection(true);
    // A hundred characters wide and twelve lines high, less where the screen is smaller (a
    // large scale): the list scrolls, the buttons stay on the screen.
    const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    // Three quarters of the usable screen: 1920 x 1080 gives 1440 x 810, so the list asks for at
    // most 1440 across and, halved again below, 405 down. With no screen known, INT_MAX leaves the
    // text measure alone to decide.
    const QSize room = screen ? screen->availableGeometry().size() * 3 / 4 : QSize(INT_MAX, INT_MAX);
    ReplyList->setMinimumSize(
        std::min(ReplyList->fontMetrics().horizontalAdvance(QString(100, QLatin1Char('x'))), room.width()),
        std::min(ReplyList->fontMetrics().height() * 12, room.height() / 2));
    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    StatusLabel->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(this);
    SendBtn = buttons->addButton(QStringLiteral("&Send"), QDialogButtonBox::ActionRole);
    SendBtn->setObjectName(QStringLiteral("SendBtn"));
    DraftsBtn = buttons->addButton(QStringLiteral("Save as &Drafts..."), QDialogButtonBox::ActionRole);
    DraftsBtn->setObjectName(QStringLiteral("DraftsBtn"));
    CloseBtn = buttons->addButton(QDialogButtonBox::Close);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("&Replies written (Space checks or unchecks the one selected):"), this));
    layout->addWidget(ReplyList);
    layout->addWidget(StatusLabel);
    layout->addWidget(buttons);
    // The label was made inline, so it is fetched back from the layout; as its buddy, the list
    // gets the focus on the label's Alt+R.
    static_cast<QLabel*>(layout->itemAt(0)->widget())->setBuddy(ReplyList);
    connect(SendBtn, &QPushButton::clicked, this, &TSendWindow::SendBtnClick);
    connect(DraftsBtn, &QPushButton::clicked, this, &TSendWindow::DraftsBtnClick);
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // itemChanged comes for a changed text as well as for a check mark, which is why the code that
    // fills or updates cells blocks signals first.
    connect(ReplyList, &QTableWidget::itemChanged, this, [this] { UpdateButtons(); });
}

void TSendWindow::SetReplies(std::vector<ReplyOrder> replies, const MailAccount& account,
                             std::filesystem::path sentRecord, std::function<std::optional<std::string>()> password) {
    replies_ = std::move(replies);
    account_ = account;
    sentRecord_ = std::move(sentRecord);
    password_ = std::move(password);
    // Read afresh for each batch, so replies recorded as sent earlier come up unchecked and
    // locked.
    const SentRecord record(sentRecord_);
    // Without this, each cell set below would run UpdateButtons on a half-filled table. SetState
    // blocks again inside it, which is harmless, as a blocker restores the state it found.
    const QSignalBlocker block(ReplyList);
    ReplyList->setRowCount(static_cast<int>(replies_.size()));
    for (int row = 0; row < ReplyList->rowCount(); ++row) {
        const ReplyOrder& r = replies_[static_cast<size_t>(row)];
        const QString cells[kColumns] = {Q(r.customer), Q(r.address), Q(r.productName), Q(r.subject), QString()};
        // The table owns its items and deletes the one replaced, so no check mark or lock is left
        // over from an earlier batch.
        for (int c = 0; c < kColumns; ++c) ReplyList->setItem(row, c, new QTableWidgetItem(cells[c]));
        ReplyList->item(row, kCustomer)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const bool sent = record.Has(r.file, r.address);
        ReplyList->item(row, kCustomer)->setCheckState(sent ? Qt::Unchecked : Qt::Checked);
        if (sent) SetState(row, QStringLiteral("sent before"), true);
    }
    ReplyList->resizeColumnsToContents();
    if (ReplyList->rowCount() > 0) ReplyList->setCurrentCell(0, 0);
    SendBtn->setVisible(account_.OutgoingSet());
    StatusLabel->setText(account_.OutgoingSet()
                             ? QStringLiteral("Send sends the checked replies through %1.").arg(Q(account_.smtpHost))
                             : QStringLiteral("No outgoing mail server is set (File > Mail Account...). Save the "
                                              "replies as drafts to send them from your mail program."));
    // Signals were blocked while the rows were filled, so the buttons still show the state from
    // before.
    UpdateButtons();
    (account_.OutgoingSet() ? SendBtn : DraftsBtn)->setDefault(true);
}

bool TSendWindow::Checked(int row) const {
    const QTableWidgetItem* item = ReplyList->item(row, kCustomer);
    // A row that is done has lost its checkable flag and no longer counts, whatever its check
    // state; a missing cell counts as unchecked.
    return item && item->checkState() == Qt::Checked && (item->flags() & Qt::ItemIsUserCheckable);
}

// Shows what became of a row. With `done` the row is unchecked and its checkbox taken away, so
// neither button picks it up again; without it the check mark stays and the row can be tried once
// more.
void TSendWindow::SetState(int row, const QString& text, bool done) {
    const QSignalBlocker block(ReplyList);
    ReplyList->item(row, kState)->setText(text);
    ReplyList->item(row, kState)->setToolTip(text);
    if (done) {
        QTableWidgetItem* item = ReplyList->item(row, kCustomer);
        item->setCheckState(Qt::Unchecked);
        item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
    }
}

// Sending needs a checked row and an outgoing server; saving drafts needs just the checked row.
void TSendWindow::UpdateButtons() {
    bool any = false;
    for (int row = 0; row < ReplyList->rowCount(); ++row) any = any || Checked(row);
    SendBtn->setEnabled(any && account_.OutgoingSet());
    DraftsBtn->setEnabled(any);
}

void TSendWindow::SendBtnClick() {
    // Asked before the wait cursor and the sender exist. No password function counts the same as
    // no password given: nothing is sent and the rows stay as they were.
    const std::optional<std::string> password = password_ ? password_() : std::nullopt;
    if (!password) return;
    // One sender and one record serve the whole run, rather than a new pair for each reply.
    SmtpSender sender(account_, *password);
    SentRecord record(sentRecord_);
    int sent = 0, failed = 0;
    bool refused = false;
    QStringList warnings;
    {
        platform::WaitCursor busy;
        // Lets the window repaint during the transfer. User input is held back, so a second click
        // on Send or a click on Close cannot come in while the loop is using the rows.
        sender.Connection().SetKeepGoing([] {
            QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            return true;
        });
        for (int row = 0; row < ReplyList->rowCount(); ++row) {
            if (!Checked(row)) continue;
            const SendOutcome outcome = SendReply(sender, record, replies_[static_cast<size_t>(row)], account_);
            switch (outcome.result) {
            case SendOutcome::Sent:
                ++sent;
                SetState(row, QStringLiteral("sent"), true);
                // A reply can be sent and still bring an error text; it counts as sent and the
                // text joins the warnings.
                if (!outcome.error.empty()) warnings << Q(outcome.error);
                break;
            // Counts in neither total, since nothing was sent now and nothing failed.
            case SendOutcome::AlreadySent:
                SetState(row, QStringLiteral("sent before"), true);
                break;
            case SendOutcome::Failed:
                ++failed;
                SetState(row, Q(outcome.error), false);
                warnings << Q(outcome.error);
                // Without a login nothing more can go; the rest stay checked.
                if (outcome.error.find("refused the login") != std::string::npos ||
                    outcome.error.find("certificate") != std::string::npos) {
                    // Both texts end the run, but only a refused login is reported as a refused
                    // password; a certificate problem says nothing about the password.
                    refused = outcome.error.find("refused the login") != std::string::npos;
                    // Ends the for loop from inside the switch, where a break would leave only the
                    // switch.
                    row = ReplyList->rowCount();
                }
                break;
            }
        }
    }
    // Called after the block above, so the wait cursor's scope is over before the callback or the
    // warning box runs. The callback is optional.
    if (refused && passwordRefused) passwordRefused();
    StatusLabel->setText(QStringLiteral("%1 sent, %2 not sent.").arg(sent).arg(failed));
    UpdateButtons();
    if (!warnings.isEmpty())
        QMessageBox::warning(this, QStringLiteral("Send Replies"), warnings.join(QStringLiteral("\n\n")));
}

// Saves each checked reply on its own: one that fails is noted and the loop goes on with the next.
void TSendWindow::DraftsBtnClick() {
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Save the Drafts in"),
                                                             QString(), QFileDialog::DontUseNativeDialog);
    // The dialog returns an empty string when it is cancelled.
    if (folder.isEmpty()) return;
    int saved = 0;
    QStringList errors;
    for (int row = 0; row < ReplyList->rowCount(); ++row) {
        if (!Checked(row)) continue;
        const ReplyOrder& order = replies_[static_cast<size_t>(row)];
        auto reply = ComposeReplyFile(order, account_);
        // A failed composition is turned into the same result type as a failed save, so the one
        // check below handles both.
        auto path = reply ? SaveDraft(platform::ToUtf8(folder), order, *reply)
                          : platform::Result<std::filesystem::path>(reply.GetError());
        if (!path) {
            errors << Q(path.GetError().Describe());
            continue;
        }
        ++saved;
        // Not done: a saved draft stays checked, so the same reply can still be sent or saved
        // again. As no check mark changes, the buttons need no update afterwards.
        SetState(row, QStringLiteral("draft %1").arg(Q(path->filename().string())), false);
    }
    StatusLabel->setText(QStringLiteral("%1 drafts saved in %2.").arg(saved).arg(folder));
    if (!errors.isEmpty()) QMessageBox::warning(this, QStringLiteral("Send Replies"), errors.join(QStringLiteral("\n")));
}

}  // namespace orvandel
