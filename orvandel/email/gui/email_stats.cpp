/*
 * Shows the three counters of a run in a small modal window of fixed size. The constructor builds
 * the window once, with one lambda laying out the three rows; ShowCounters then replaces the texts
 * and blocks until the window is closed. The counters arrive as finished text, so nothing is
 * calculated or checked here.
 */
#include "email/gui/email_stats.h"

#include "platform/gui/fonts.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace orvandel {

TEmailStats::TEmailStats(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("EmailStats"));
    setWindowTitle(QStringLiteral("Email Results"));
    setFont(platform::MapFont(QStringLiteral("System"), 13));
    setFixedSize(317, 214);
    setModal(true);

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::Box);
    Bevel1->setFrameShadow(QFrame::Sunken);
    Bevel1->setGeometry(8, 8, 301, 150);

    const QFont labelFont = platform::MapFont(QStringLiteral("Arial"), 13, true);
    // The counters' silver panel is the desk's own colour: its text colour goes with it, so
    // the pair reads in any theme.
    QPalette silver = palette();
    silver.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
    silver.setColor(QPalette::Text, Qt::black);
    // Label and field are passed as references to pointers, so that each call fills in the members
    // named in it. The label sits 3 lower than the field to be centred on it: (26 - 20) / 2 = 3.
    const auto row = [&](int y, const QString& caption, const char* labelName,
                         const char* fieldName, QLabel*& label, QLineEdit*& field) {
        label = new QLabel(caption, this);
        label->setObjectName(QString::fromLatin1(labelName));
        label->setFont(labelFont);
        label->setGeometry(28, y + 3, 140, 20);
        field = new QLineEdit(QStringLiteral("0"), this);
        field->setObjectName(QString::fromLatin1(fieldName));
        // Drops the closing colon, so a screen reader gets "Files Examined" for "Files Examined:".
        field->setAccessibleName(caption.chopped(1));
        field->setReadOnly(true);
        field->setPalette(silver);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setGeometry(176, y, 110, 26);
        label->setBuddy(field);
    };
    row(28, QStringLiteral("Files Examined:"), "ExaminedLabel", "ExaminedTE", ExaminedLabel,
        ExaminedTE);
    row(70, QStringLiteral("Email files:"), "EmailLabel", "EmailTE", EmailLabel, EmailTE);
    row(112, QStringLiteral("Files Processed:"), "ProcessedLabel", "ProcessedTE", ProcessedLabel,
        ProcessedTE);

    OKBtn = new QPushButton(QStringLiteral("OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setDefault(true);
    // Centred across the window: (317 - 83) / 2 = 117.
    OKBtn->setGeometry(117, 172, 83, 30);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
}

void TEmailStats::ShowCounters(const QString& examined, const QString& emailFiles,
                               const QString& processed) {
    ExaminedTE->setText(examined);
    EmailTE->setText(emailFiles);
    ProcessedTE->setText(processed);
    // The window is reused, so the focus may still be in a field from the last time; this must
    // come before exec, which returns only once the window is closed.
    OKBtn->setFocus();
    exec();
}

}  // namespace orvandel
