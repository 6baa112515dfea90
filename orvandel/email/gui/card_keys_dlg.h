#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace orvandel {

class CardKeyStore;
struct Desk;

// The publisher's card keys: the key pairs that unlockers seal card numbers for (made,
// copied and removed here; only the public key is ever shown) and the key text of the older
// scheme, the setting CardKey.
class TCardKeysDlg : public QDialog {
    Q_OBJECT
public:
    TCardKeysDlg(Desk& desk, CardKeyStore& keys, QWidget* parent = nullptr);

    // Fills the list and the key text from the desk, then runs the dialog.
    int exec() override;

public slots:
    void NewKeyPairClick();
    void CopyPublicKeyClick();
    void RemoveClick();

protected:
    void done(int result) override;

private:
    void Refill(int select);
    void SelectionChanged();
    int CurrentIndex() const;
    // The label a new pair gets; false when the publisher cancels.
    bool AskLabel(QString& label);
    // Says where the key file is and why it needs a copy, and offers to save one.
    void RemindOfBackup();
    void SaveKeyFileCopy();

    Desk& desk_;
    CardKeyStore& keys_;
    QTreeWidget* KeyList;
    QLineEdit* PublicKeyEdit;
    QPushButton* NewKeyPairBtn;
    QPushButton* CopyPublicKeyBtn;
    QPushButton* RemoveBtn;
    QLabel* CopiedLabel;  // "Copied", for a few seconds after Copy Public Key
    QTimer* copiedTimer_;
    QLineEdit* CardKeyEdit;
    QCheckBox* ShowCardKeyCB;
    QPushButton* CloseBtn;
};

}  // namespace orvandel
