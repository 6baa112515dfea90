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
#include <functional>
#include <iterator>

namespace orvandel {
namespace {

QString Q(const std::string& utf8) { return platform::FromUtf8(utf8); }
std::string S(const QString& text) { return platform::ToUtf8(text.trimmed()); }

QSpinBox* PortBox(QWidget* parent, const char* name, const QString& accessible) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(accessible);
    box->setRange(1, 65535);
    return box;
}

// The security choice: TLS from the first byte, or STARTTLS.
QComboBox* SecurityBox(QWidget* parent, const char* name, const QString& accessible) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setAccessibleName(accessible);
    box->addItem(QStringLiteral("TLS"));
    box->addItem(QStringLiteral("STARTTLS"));
    return box;
}

// A server's name as the publisher types it: a host name or address, without a scheme
// ("imaps://"), a port (":993") or blanks, which the connection would not take.
bool IsHostName(const std::string& host) {
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') return true;  // an IPv6 address
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '/' || c == '\\' || c == ':' || c == '@' || c == '?' || c == '#')
            return false;
    }
    return true;
}

// A scroll area that asks for the whole of its content, less what the screen cannot show.
class WholeScrollArea : public QScrollArea {
public:
    explicit WholeScrollArea(QWidget* parent) : QScrollArea(parent) {
        setWidgetResizable(true);
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setFocusPolicy(Qt::NoFocus);  // no Tab stop of its own between Cancel and the first field
    }
    // The height the rest of the window takes besides this area (its buttons, margins and
    // title bar).
    std::function<int()> reserve;

    QSize sizeHint() const override {
        QSize want = widget() ? widget()->sizeHint() : QScrollArea::sizeHint();
        const QScreen* s = screen();
        const int rest = reserve ? reserve() : 8 * fontMetrics().height();
        const int room = s ? s->availableGeometry().height() - rest : want.height();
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
    ImapPortSB = PortBox(this, "ImapPortSB", QStringLiteral("Incoming port"));
    ImapSecurityCB = SecurityBox(this, "ImapSecurityCB", QStringLiteral("Incoming security"));
    SmtpHostTE = edit("SmtpHostTE", QStringLiteral("Outgoing server"));
    SmtpPortSB = PortBox(this, "SmtpPortSB", QStringLiteral("Outgoing port"));
    SmtpSecurityCB = SecurityBox(this, "SmtpSecurityCB", QStringLiteral("Outgoing security"));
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
    MarkSeenCB = new QCheckBox(QStringLiteral("mark as &seen"), this);
    MarkSeenCB->setObjectName(QStringLiteral("MarkSeenCB"));
    MarkSeenCB->setAccessibleName(QStringLiteral("Mark the orders imported as seen on the server"));
    KeywordTE = edit("KeywordTE", QStringLiteral("Keyword for the orders imported"));
    AcceptCertificateCB = new QCheckBox(
        QStringLiteral("&Unsafe: accept the one certificate with this SHA-256 fingerprint, unverified"), this);
    AcceptCertificateCB->setObjectName(QStringLiteral("AcceptCertificateCB"));
    FingerprintTE = edit("FingerprintTE", QStringLiteral("Certificate fingerprint"));
    FingerprintTE->setPlaceholderText(QStringLiteral("AB:CD:... as openssl x509 -fingerprint -sha256 prints it"));
    ProblemLabel = new QLabel(this);
    ProblemLabel->setObjectName(QStringLiteral("ProblemLabel"));
    ProblemLabel->setWordWrap(true);

    // A row whose field is a layout gets no buddy from the form: its label is made here,
    // so that its access key reaches the field and a screen reader names it.
    const auto label = [this](const QString& caption, QWidget* buddy) {
        auto* l = new QLabel(caption, this);
        l->setBuddy(buddy);
        return l;
    };
    const auto row = [this, &label](QWidget* a, QWidget* b, QWidget* c) {
        auto* h = new QHBoxLayout;
        h->addWidget(a, 1);
        h->addWidget(label(QStringLiteral("Port:"), b));
        h->addWidget(b);
        h->addWidget(c);
        return h;
    };
    // Laid out to fit a screen of 512 lines at twice the size (1280 x 1024 at 2x) without
    // scrolling: the certificate goes with the servers, the marks on one row, the problem
    // beside the buttons.
    auto* servers = new QGroupBox(QStringLiteral("Servers"), this);
    auto* sf = new QFormLayout(servers);
    sf->addRow(label(QStringLiteral("&Incoming (IMAP):"), ImapHostTE), row(ImapHostTE, ImapPortSB, ImapSecurityCB));
    sf->addRow(label(QStringLiteral("&Outgoing (SMTP):"), SmtpHostTE), row(SmtpHostTE, SmtpPortSB, SmtpSecurityCB));
    sf->addRow(QStringLiteral("User &name:"), UserTE);
    sf->addRow(QStringLiteral("&Password:"), PasswordTE);
    sf->addRow(AcceptCertificateCB);
    sf->addRow(FingerprintTE);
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
    of->addRow(QStringLiteral("Order &files go to:"), OrdersFolderTE);
    auto* marks = new QHBoxLayout;
    marks->addWidget(MarkSeenCB);
    marks->addSpacing(fontMetrics().averageCharWidth() * 2);
    marks->addWidget(label(QStringLiteral("add the &keyword:"), KeywordTE));
    marks->addWidget(KeywordTE, 1);
    of->addRow(QStringLiteral("On the server:"), marks);
    // One column of labels for the three groups, so that their fields line up.
    int labelWidth = 0;
    QList<QWidget*> labels;
    for (QFormLayout* form : {sf, rf, of})
        for (int r = 0; r < form->rowCount(); ++r)
            if (QLayoutItem* item = form->itemAt(r, QFormLayout::LabelRole); item && item->widget()) {
                labels << item->widget();
                labelWidth = std::max(labelWidth, item->widget()->sizeHint().width());
            }
    for (QWidget* l : labels) l->setMinimumWidth(labelWidth);

    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QDialogButtonBox::Ok);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    CancelBtn = buttons->addButton(QDialogButtonBox::Cancel);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    ListFoldersBtn->setAutoDefault(false);

    // The form scrolls where the screen is still too short for it, so OK and Cancel stay
    // in sight.
    auto* form = new QWidget;
    auto* formLayout = new QVBoxLayout(form);
    formLayout->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : {static_cast<QWidget*>(servers), static_cast<QWidget*>(sender), static_cast<QWidget*>(orders)})
        formLayout->addWidget(w);
    auto* scroll = new WholeScrollArea(this);
    scroll->setWidget(form);
    // A field reached by its mnemonic comes into sight as one reached by Tab does.
    connect(qApp, &QApplication::focusChanged, scroll, [scroll, form](QWidget*, QWidget* now) {
        if (now && form->isAncestorOf(now)) scroll->ensureWidgetVisible(now);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(scroll, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ProblemLabel, 1);
    bottom->addWidget(buttons, 0, Qt::AlignBottom);
    layout->addLayout(bottom);
    scroll->reserve = [layout, bottom, this] {
        const QMargins m = layout->contentsMargins();
        // The window manager's title bar is about a line and a half high.
        return m.top() + m.bottom() + layout->spacing() + bottom->sizeHint().height() +
               fontMetrics().height() * 3 / 2;
    };

    // The group boxes took their fields after they were made, which scrambles the focus
    // chain: Tab goes down the form as it reads.
    QWidget* const order[] = {ImapHostTE,      ImapPortSB,     ImapSecurityCB,      SmtpHostTE,    SmtpPortSB,
                              SmtpSecurityCB,  UserTE,         PasswordTE,          AcceptCertificateCB,
                              FingerprintTE,   SenderAddressTE, SenderNameTE,       FolderCB,      ListFoldersBtn,
                              OrdersFolderTE,  MarkSeenCB,     KeywordTE,           OKBtn,         CancelBtn};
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

void TMailAccountDlg::setVisible(bool visible) {
    // Qt makes a new window at most two thirds of the screen high, which would scroll the
    // form on a screen with room for it: it takes the height it asks for, which the scroll
    // area keeps within the screen.
    if (visible && !testAttribute(Qt::WA_Resized)) resize(sizeHint().expandedTo(minimumSizeHint()));
    QDialog::setVisible(visible);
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

QString TMailAccountDlg::Problem(QWidget** at) const {
    const MailAccount a = Account();
    const auto fault = [at](QWidget* field, const QString& text) {
        *at = field;
        return text;
    };
    // Nothing typed at all: no account, which is allowed.
    const bool blank = a.imapHost.empty() && a.smtpHost.empty() && a.user.empty() && a.senderAddress.empty() &&
                       PasswordTE->text().isEmpty();
    if (blank) return {};
    if (a.imapHost.empty() && a.smtpHost.empty())
        return fault(ImapHostTE, QStringLiteral("Type the incoming server, the outgoing server, or both."));
    if (!IsHostName(a.imapHost))
        return fault(ImapHostTE, QStringLiteral("The incoming server is a host name such as mail.example.com, "
                                                "without imaps:// or a port."));
    if (!IsHostName(a.smtpHost))
        return fault(SmtpHostTE, QStringLiteral("The outgoing server is a host name such as mail.example.com, "
                                                "without smtp:// or a port."));
    if (a.user.empty()) return fault(UserTE, QStringLiteral("Type the user name."));
    if (!a.smtpHost.empty() && a.senderAddress.empty())
        return fault(SenderAddressTE, QStringLiteral("Type the sender address the replies carry."));
    if (!a.senderAddress.empty() && !IsMailAddress(a.senderAddress))
        return fault(SenderAddressTE, QStringLiteral("The sender address is no e-mail address."));
    if (!IsImapKeyword(a.keyword))
        return fault(KeywordTE, QStringLiteral("A keyword has no blanks, brackets, quotes, \"%\", \"*\" or \"\\\"."));
    if (AcceptCertificateCB->isChecked() && a.pinnedFingerprint.empty())
        return fault(FingerprintTE, QStringLiteral("The fingerprint is 32 pairs of hexadecimal digits, as AB:CD:..., "
                                                   "or 64 digits."));
    if (!a.imapHost.empty() && OrdersFolder().empty())
        return fault(OrdersFolderTE, QStringLiteral("Name the folder the order files go to."));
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
    ProblemLabel->setText(folders.size() == 1 ? QStringLiteral("1 folder on the server.")
                                              : QStringLiteral("%1 folders on the server.").arg(folders.size()));
    FolderCB->setFocus();
}

void TMailAccountDlg::OKBtnClick() {
    QWidget* at = nullptr;
    const QString problem = Problem(&at);
    if (!problem.isEmpty()) {
        ProblemLabel->setText(problem);
        if (at) at->setFocus();  // the keyboard goes where the fault is
        return;
    }
    accept();
}

}  // namespace orvandel
