/*
 * Builds an about box of fixed size and ties its scrolling credits to the time it is on screen.
 * The constructor makes the child widgets once and fills in the version. Each showing makes sure
 * the picture is loaded, centres the box and clears a flag; the first activation after that starts
 * the credits and sets the flag, and hiding the box stops them.
 */
#include "about/gui/about_dlg.h"

#include "about/gui/credits_box.h"
#include "platform/gui/fonts.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/smooth_picture.h"
#include "platform/version.h"

#include <QEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

// The pictures live in a static library, whose resources must be registered by hand.
static void InitAboutResources() {
    // The macro declares a function at the place where it is used, so it must stand outside any
    // namespace or the link fails.
    Q_INIT_RESOURCE(about);
}

namespace orvandel {

namespace {

// Clicks pass through the frame to the widget beneath it. The parent owns and deletes it.
QFrame* MakeBevel(QWidget* parent, const char* name, const QRect& place) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QString::fromLatin1(name));
    bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bevel->setGeometry(place);
    bevel->setAttribute(Qt::WA_TransparentForMouseEvents);
    return bevel;
}

// The size is fitted to the text and font of this moment; whoever changes either later must call
// adjustSize again.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QPoint& at) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->move(at);
    label->adjustSize();
    return label;
}

}  // namespace

// CustomizeWindowHint turns off the default title bar hints, so the window asks only for those
// listed here.
TAboutDlg::TAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    // Must run before the first ":/orvandel/about/" path is used, by the button's icon below or by
    // Artwork.
    InitAboutResources();
    setObjectName(QStringLiteral("AboutDlg"));
    setWindowTitle(QStringLiteral("Tessaline Orvandel"));
    setFixedSize(536, 290);
    // Set before the labels exist, because MakeLabel measures them in the font they inherit from
    // the box.
    setFont(platform::MapFont(QStringLiteral("MS Sans Serif"), 11, true));

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(8, 8, 281, 273);
    Image1->setAccessibleName(QStringLiteral("Orvandel"));
    // Has the same place as Image1 but is made after it, so its sunken edge is drawn over the
    // picture.
    Bevel1 = MakeBevel(this, "Bevel1", QRect(8, 8, 281, 273));

    const QFont versionFont = platform::MapFont(QStringLiteral("Arial"), 13, true);
    Label8 = MakeLabel(this, "Label8", QStringLiteral("Version:"), QPoint(320, 12));
    Label8->setFont(versionFont);
    Label8->adjustSize();
    // Starts empty and so has no useful width yet; FormCreate sets the text and fits the size.
    VersionST = MakeLabel(this, "VersionST", QString(), QPoint(384, 12));
    VersionST->setFont(versionFont);

    Bevel2 = MakeBevel(this, "Bevel2", QRect(320, 32, 201, 49));
    CreditsBox1 = new TCreditsBox(this);
    CreditsBox1->setObjectName(QStringLiteral("CreditsBox1"));
    // Lies 4 pixels inside Bevel2 on every side: 201 - 8 = 193 wide and 49 - 8 = 41 high. The dots
    // were placed when the control was 100 by 100, so some may start below the new bottom edge;
    // Step brings them back in.
    CreditsBox1->setGeometry(324, 36, 193, 41);
    // The animation takes a new number only while it is stopped, so this belongs here, before any
    // activation.
    CreditsBox1->SetNumberBalls(8);
    CreditsBox1->SetBackground(QColor(0xC0, 0xC0, 0xC0));  // silver
    CreditsBox1->setFont(platform::MapFont(QStringLiteral("QuickType"), 12));
    CreditsBox1->SetFontColor(QColor(0x00, 0x00, 0xFF));   // blue
    CreditsBox1->SetBallcolor(QColor(0xFF, 0x00, 0x00));   // red
    CreditsBox1->SetIncrement(1);
    CreditsBox1->SetCredits(CreditLines());
    CreditsBox1->setAccessibleName(QStringLiteral("Credits"));

    Label1 = MakeLabel(this, "Label1", QStringLiteral("The order desk of the"), QPoint(320, 96));
    Label2 = MakeLabel(this, "Label2", QStringLiteral("Tessaline order kit:"), QPoint(320, 114));
    Label3 = MakeLabel(this, "Label3", QStringLiteral("the product catalogue,"), QPoint(320, 132));
    Label4 = MakeLabel(this, "Label4", QStringLiteral("e-mailed orders, their"), QPoint(320, 150));
    Label5 = MakeLabel(this, "Label5", QStringLiteral("replies and their log."), QPoint(320, 168));

    OKBtn = new QPushButton(QIcon(QStringLiteral(":/orvandel/about/ok.png")),
                            QStringLiteral("&OK"), this);
    OKBtn->setObjectName(QStringLiteral("OKBtn"));
    OKBtn->setGeometry(436, 249, 85, 29);
    OKBtn->setDefault(true);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);

    // Comes last because it writes to VersionST, which must exist by then.
    FormCreate();
}

// The empty strings are blank lines that part the groups. They count as lines, so they lengthen
// the scroll before it starts again.
QStringList TAboutDlg::CreditLines() {
    return {
        QStringLiteral("Design"),
        QStringLiteral("Mirela Castan"),
        QStringLiteral("Joss Wendell"),
        QString(),
        QString(),
        QStringLiteral("Engineering"),
        QStringLiteral("Ilse Varga"),
        QStringLiteral("Tomas Reyne"),
        QStringLiteral("Ada Quillon"),
        QString(),
        QString(),
        QStringLiteral("Thanks to:"),
        QString(),
        QStringLiteral("our first publishers"),
        QStringLiteral("every patient tester"),
        QStringLiteral("and you."),
    };
}

// The flag lets only the first call load the picture; later calls just return the label, so every
// showing can call this.
QLabel* TAboutDlg::Artwork() {
    if (!artworkShown_) {
        artworkShown_ = true;
        platform::ShowSmoothPicture(Image1, QPixmap(QStringLiteral(":/orvandel/about/about.png")));
    }
    return Image1;
}

void TAboutDlg::FormCreate() {
    VersionST->setText(platform::FromUtf8(platform::KitVersion()));
    VersionST->adjustSize();
}

void TAboutDlg::FormActivate() {
    CreditsBox1->SetStarted(true);
}

bool TAboutDlg::event(QEvent* event) {
    // The box becomes active once per showing; coming back to it from another program
    // does not restart the credits.
    if (event->type() == QEvent::WindowActivate && !activatedSinceShown_) {
        // The event still goes on to QDialog below, which needs it for its own handling.
        activatedSinceShown_ = true;
        FormActivate();
    }
    return QDialog::event(event);
}

void TAboutDlg::showEvent(QShowEvent* event) {
    Artwork();
    activatedSinceShown_ = false;
    // In the middle of the screen, each time it opens.
    QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The frame is 536 by 290 at least. On a screen of 1920 by 1080 at the origin the centre
        // is (959, 539), so the box goes to (691, 394).
        const QRect frame = frameGeometry();  // before the first showing, without the frame
        move(screen->geometry().center() - QPoint(frame.width() / 2, frame.height() / 2));
    }
    // The same box is shown again and again, so the focus is put back on OK each time.
    OKBtn->setFocus();
    QDialog::showEvent(event);
}

void TAboutDlg::hideEvent(QHideEvent* event) {
    // Nobody watches the credits of a closed box.
    CreditsBox1->SetStarted(false);
    QDialog::hideEvent(event);
}

}  // namespace orvandel
