#pragma once

#include <QDialog>
#include <QStringList>

class QFrame;
class QLabel;
class QPushButton;

namespace orvandel {

class TCreditsBox;

// The desk's about box: its picture, its version and the animated credits. Made once and
// shown modally again and again; each time it becomes active the credits start again from
// the bottom.
class TAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget* parent = nullptr);

    // The lines that scroll through the credits panel.
    static QStringList CreditLines();

    // The picture, decoded when the box first shows: the desk starts without waiting for it.
    QLabel* Artwork();

public slots:
    void FormActivate();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormCreate();

    QLabel* Image1;
    QFrame* Bevel1;
    QLabel* Label8;
    QLabel* VersionST;
    QFrame* Bevel2;
    TCreditsBox* CreditsBox1;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QPushButton* OKBtn;

    bool activatedSinceShown_ = false;
    bool artworkShown_ = false;
};

}  // namespace orvandel
