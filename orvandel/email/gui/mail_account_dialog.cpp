#include "email/gui/mail_account_dialog.h"

#include "email/mail_connection.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/wait_cursor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace orvandel {
namespace {

QString Q(const std::string& utf8) { return platform::FromUtf8(utf8); }
std::string S(const QString& text) { return platform::ToUtf8(text.trimmed()); }

QSpinBox* PortBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(1, 65535);
    return box;
}

// The security choice, and the port that goes with it when the port was the other's.
QComboBox* SecurityBox(QWidget* parent, const char* name, const QString& tls, const QString& starttls) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItem(tls);
    box->addItem(starttls);
    return box;
}

// A scroll area that asks for the whole of its content, less what the screen cannot show.
class WholeScrollArea : public QScrollArea {
public:
    explicit WholeScrollArea(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    QSize sizeHint() const override {
        QSize want = widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
        const QScreen* s = screen();
        // Room for the problem line, the buttons and the window's frame.
        const int room = s ? s->availableGeometry().height() - 8 * fontMetrics().height() : want.height();
        if (want.height() > room) {
            want.setHeight(std::max(room, 6 * fontMetrics().height()));
            want.rwidth() += verticalScrollBar()->sizeHint().width();
        }
        return want;
    }
    // Never narrower than the form with its scroll bar: it scrolls up and down only.
    QSize minimumSizeHint() const override {
        QSize least = QScrollArea::minimumSizeHint();
        if (widget())
            least.setWidth(widget()->minimumSizeHint().width() + verticalScrollBar()->sizeHint().width());
        return least;
    }
};

}  // namespace

TMailAccountDlg::TMailAccountDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("MailAccountDlg"));
    setWindowTitle(QStringLiteral("Mail Account"));
    setModal(true);

    const auto edit = [this](const char* name, const QString& accessible) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setAccessibleName(accessible);
        return e;
    };
    ImapHostTE = edit("ImapHostTE", QStringLiteral("Incoming server"));
    ImapPortSB = PortBox(this, "ImapPortSB");
    ImapSecurityCB = SecurityBox(this, "ImapSecurityCB", QStringLiteral("TLS"), QStringLiteral("STARTTLS"));
    SmtpHostTE = edit("SmtpHostTE", QStringLiteral("Outgoing server"));
    SmtpPortSB = PortBox(this, "SmtpPortSB");
    SmtpSecurityCB = SecurityBox(this, "SmtpSecurityCB", QStringLiteral("TLS"), QStringLiteral("STARTTLS"));
    UserTE = edit("UserTE", QStringLiteral("User name"));
    PasswordTE = edit("PasswordTE", QStringLiteral("Password"));
    PasswordTE->setEchoMode(QLineEdit::Password);
    SenderAddressTE = edit("SenderAddressTE", QStringLiteral("Sender address"));
    SenderNameTE = edit("SenderNameTE", QStringLiteral("Sender name"));
    FolderCB = new QComboBox(this);
    FolderCB->setObjectName(QStringLiteral("FolderCB"));
    FolderCB->setEditable(true);
    FolderCB->setAccessibleName(QStringLiteral("Folder of orders"));
    ListFoldersBtn = new QPushButton(QStringLiteral("&List Folders"), this);
    ListFoldersBtn->setObjectName(QStringLiteral("ListFoldersBtn"));
    OrdersFolderTE = edit("OrdersFolderTE", QStringLiteral("Orders folder"));
    MarkSeenCB = new QCheckBox(QStringLiteral("Mark the orders imported as &seen on the server"), this);
    MarkSeenCB->setObjectName(QStringLiteral("MarkSeenCB"));
    KeywordTE = edit("KeywordTE", QStringLiteral("Keyword for the orders imported"));
    AcceptCertificateCB = new QCheckBox(
        QStringLiteral("&Unsafe: accept the one certificate with this SHA-256 fingerprint, unverified"), this);
    AcceptCertificateCB->setObjectName(QStringLiteral("AcceptCertificateCB"));
    FingerprintTE = edit("FingerprintTE", QStringLiteral("Certificate fingerprint"));
    FingerprintTE->setPlaceholderText(QStringLiteral("AB:CD:... as openssl x509 -fingerprint -sha256 prints it"));
    ProblemLabel = new QLabel(this);
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setWordWrap(true);

    const auto row = [this](QWidget* a, QWidget* b, QWidget* c) {
        auto* h = new QHBoxLayout;
        h->addWidget(a, 1);
        h->addWidget(new QLabel(QStringLiteral("Port:"), this));
        h->addWidget(b);
        h->addWidget(c);
        return h;
    };
    // A row whose field is a layout gets its label's mnemonic through an explicit buddy.
    const auto label = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    auto* servers = new QGroupBox(QStringLiteral("Servers"), this);
    auto* sf = new QFormLayout(servers);
    sf->addRow(label(QStringLiteral("&Incoming (IMAP):"), ImapHostTE), row(ImapHostTE, ImapPortSB, ImapSecurityCB));
    sf->addRow(label(QStringLiteral("&Outgoing (SMTP):"), SmtpHostTE), row(SmtpHostTE, SmtpPortSB, SmtpSecurityCB));
    sf->addRow(QStringLiteral("User &name:"), UserTE);
    sf->addRow(QStringLiteral("&Password:"), PasswordTE);
    auto* sender = new QGroupBox(QStringLiteral("Replies"), this);
    auto* rf = new QFormLayout(sender);
    rf->addRow(QStringLiteral("Sender &address:"), SenderAddressTE);
    rf->addRow(QStringLiteral("Sender na&me:"), SenderNameTE);
    auto* orders = new QGroupBox(QStringLiteral("Orders"), this);
    auto* of = new QFormLayout(orders);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(FolderCB, 1);
    folderRow->addWidget(ListFoldersBtn);
    of->addRow(label(QStringLiteral("&Read from folder:"), FolderCB), folderRow);
    of->addRow(QStringLiteral("O&rder files go to:"), OrdersFolderTE);
    of->addRow(MarkSeenCB);
    of->addRow(QStringLiteral("Add &keyword:"), KeywordTE);
    auto* unsafe = new QGroupBox(QStringLiteral("Certificate"), this);
    auto* uf = new QVBoxLayout(unsafe);
    uf->addWidget(AcceptCertificateCB);
    uf->addWidget(FingerprintTE);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    ListFoldersBtn->setAutoDefault(false);

    // The form scrolls where the screen is too short for it (a small screen at a large
    // scale), so OK and Cancel stay in sight.
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(servers), static_cast<QWidget*>(sender),
                       static_cast<QWidget*>(orders), static_cast<QWidget*>(unsafe)})
        formLayout->addWidget(w);
    auto* scroll = new WholeScrollArea(this);
    scroll->setWidget(form);
    // A field reached by its mnemonic comes into sight as one reached by Tab does.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll, form](QWidget*, QWidget* now) {
        if (now && form->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    layout->addWidget(ProblemLabel);
    layout->addWidget(buttons);

    // The group boxes took their fields after they were made, which scrambles the focus
    // chain: Tab goes down the form as it reads.
    QWidget* const order[] = {ImapHostTE,      ImapPortSB,     ImapSecurityCB, SmtpHostTE,          SmtpPortSB,
                              SmtpSecurityCB,  UserTE,         PasswordTE,     SenderAddressTE,     SenderNameTE,
                              FolderCB,        ListFoldersBtn, OrdersFolderTE, MarkSeenCB,          KeywordTE,
                              AcceptCertificateCB, FingerprintTE, OKBtn,       CancelBtn};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // The usual port of the other security, when the port shown was this one's.
    const auto follow = [](QComboBox* box, QSpinBox* port, int tls, int starttls) {
        connect(box, &QComboBox::currentIndexChanged, port, [port, tls, starttls](int index) {
            if (index == 0 && port->value() == starttls) port->setValue(tls);
            if (index == 1 && port->value() == tls) port->setValue(starttls);
        });
    };
    follow(ImapSecurityCB, ImapPortSB, 993, 143);
    follow(SmtpSecurityCB, SmtpPortSB, 465, 587);
    connect(AcceptCertificateCB, &QCheckBox::toggled, FingerprintTE, &QWidget::setEnabled);
    connect(ListFoldersBtn, &QPushButton::clicked, this, &TMailAccountDlg::ListFoldersBtnClick);
    connect(OKBtn, &QPushButton::clicked, this, &TMailAccountDlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TMailAccountDlg::SetAccount(const MailAccount& a, const std::string& ordersFolder, bool passwordKnown) {
    ImapHostTE->setText(Q(a.imapHost));
    ImapSecurityCB->setCurrentIndex(a.imapSecurity == MailSecurity::Tls ? 0 : 1);
    ImapPortSB->setValue(a.imapPort);
    SmtpHostTE->setText(Q(a.smtpHost));
    SmtpSecurityCB->setCurrentIndex(a.smtpSecurity == MailSecurity::Tls ? 0 : 1);
    SmtpPortSB->setValue(a.smtpPort);
    UserTE->setText(Q(a.user));
    PasswordTE->clear();
    PasswordTE->setPlaceholderText(passwordKnown ? QStringLiteral("(kept; type to change it)") : QString());
    SenderAddressTE->setText(Q(a.senderAddress));
    SenderNameTE->setText(Q(a.senderName));
    FolderCB->clear();
    FolderCB->addItem(Q(a.folder));
    OrdersFolderTE->setText(Q(ordersFolder));
    MarkSeenCB->setChecked(a.markSeen);
    KeywordTE->setText(Q(a.keyword));
    AcceptCertificateCB->setChecked(!a.pinnedFingerprint.empty());
    FingerprintTE->setText(a.pinnedFingerprint.empty() ? QString() : Q(FormatFingerprint(a.pinnedFingerprint)));
    FingerprintTE->setEnabled(AcceptCertificateCB->isChecked());
    ProblemLabel->clear();
}

MailAccount TMailAccountDlg::Account() const {
    MailAccount a;
    a.imapHost = S(ImapHostTE->text());
    a.imapPort = static_cast<std::uint16_t>(ImapPortSB->value());
    a.imapSecurity = ImapSecurityCB->currentIndex() == 0 ? MailSecurity::Tls : MailSecurity::StartTls;
    a.smtpHost = S(SmtpHostTE->text());
    a.smtpPort = static_cast<std::uint16_t>(SmtpPortSB->value());
    a.smtpSecurity = SmtpSecurityCB->currentIndex() == 0 ? MailSecurity::Tls : MailSecurity::StartTls;
    a.user = S(UserTE->text());
    a.senderAddress = S(SenderAddressTE->text());
    a.senderName = S(SenderNameTE->text());
    a.folder = S(FolderCB->currentText());
    if (a.folder.empty()) a.folder = "INBOX";
    a.markSeen = MarkSeenCB->isChecked();
    a.keyword = S(KeywordTE->text());
    if (AcceptCertificateCB->isChecked()) a.pinnedFingerprint = ParseFingerprint(S(FingerprintTE->text())).value_or("");
    return a;
}

std::string TMailAccountDlg::OrdersFolder() const { return S(OrdersFolderTE->text()); }

std::string TMailAccountDlg::Password() const { return platform::ToUtf8(PasswordTE->text()); }

QString TMailAccountDlg::Problem() const {
    const MailAccount a = Account();
    if (a.user.empty() && (!a.imapHost.empty() || !a.smtpHost.empty())) return QStringLiteral("Type the user name.");
    if (!a.senderAddress.empty() && !IsMailAddress(a.senderAddress))
        return QStringLiteral("The sender address is no e-mail address.");
    if (!IsImapKeyword(a.keyword))
        return QStringLiteral("A keyword has no blanks, brackets, quotes, \"%\", \"*\" or \"\\\".");
    if (AcceptCertificateCB->isChecked() && a.pinnedFingerprint.empty())
        return QStringLiteral("The fingerprint is 32 pairs of hexadecimal digits, as AB:CD:..., or 64 digits.");
    if (!a.imapHost.empty() && OrdersFolder().empty()) return QStringLiteral("Name the folder the order files go to.");
    return {};
}

void TMailAccountDlg::ListFoldersBtnClick() {
    if (!listFolders) return;
    std::string error;
    std::vector<std::string> folders;
    {
        platform::WaitCursor busy;
        folders = listFolders(Account(), Password(), error);
    }
    if (!error.empty()) {
        ProblemLabel->setText(Q(error));
        return;
    }
    const QString current = FolderCB->currentText();
    FolderCB->clear();
    for (const std::string& f : folders) FolderCB->addItem(Q(f));
    const int at = FolderCB->findText(current);
    FolderCB->setCurrentIndex(at >= 0 ? at : 0);
    ProblemLabel->setText(QStringLiteral("%1 folders on the server.").arg(folders.size()));
    FolderCB->setFocus();
}

void TMailAccountDlg::OKBtnClick() {
    const QString problem = Problem();
    if (!problem.isEmpty()) {
        ProblemLabel->setText(problem);
        return;
    }
    accept();
}

}  // namespace orvandel
