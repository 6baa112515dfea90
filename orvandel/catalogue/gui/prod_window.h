#pragma once

#include <QDialog>

#include <QFont>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QPushButton;
class QTableView;

namespace orvandel {

struct Catalogue;
class ProdListModel;
class TProdFile;
class TPrEditDlg;

// The catalogue window "Product Database": the products in a grid, sorted by the column
// header chosen, and the commands that add, edit and remove them. It keeps no product
// data of its own: the grid reads the desk's current product data file whenever it is
// drawn, and after every change shows what "product.dat" then holds (the product data
// file object keeps its Items in step with its own changes).
class TProdWindow : public QDialog {
    Q_OBJECT
public:
    // The desk's catalogue window makes its edit dialog when it is first needed and keeps
    // it as its own (it stays over the catalogue; closed, it gives the keyboard back there).
    explicit TProdWindow(Catalogue& catalogue, QWidget* parent = nullptr);
    // A window working with an edit dialog that someone else owns.
    TProdWindow(Catalogue& catalogue, TPrEditDlg& editDlg, QWidget* parent = nullptr);
    ~TProdWindow() override;

    void FormActivate();
    void FormPaint();
    void CodeHdrClick();
    void NameHdrClick();
    void PriceHdrClick();
    void AddButtonClick();
    void EditButtonClick();
    void DeleteButtonClick();
    void OKButtonClick();

    // Moves the window beside `owner` on its screen, so that the owner stays in sight;
    // `keepVisible` is how much of the owner's client area, from its top (the menu bar),
    // stays uncovered when no side has room.
    void PlaceBeside(const QWidget& owner, int keepVisible);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void ChooseOrder(std::uint16_t key);
    void ShowOrder();
    // Each column at least its designed width and as wide as its widest text; measured
    // again only when the catalogue or the grid's font has changed since.
    void FitColumns();
    // The header buttons and label over their columns.
    void PlaceHeaders();
    // Reload from the file, then select the first product with this code, or else the row
    // nearest to `row`.
    void Refresh(const std::string& code, int row);
    void SelectCode(const std::string& code, int row);
    int SelectedRow() const;  // -1 when no product is selected
    void UpdateButtons();
    void ShowEditDlg();
    // The keyboard back in the grid after a dialog or a message box.
    void BackToGrid();

    QPushButton* CodeButton;
    QPushButton* NameButton;
    QPushButton* PriceButton;
    QLabel* DescHdr;
    QTableView* ProdList;
    QPushButton* AddButton;
    QPushButton* DeleteButton;
    QPushButton* EditButton;
    QPushButton* OKButton;

    TProdWindow(Catalogue& catalogue, TPrEditDlg* editDlg, QWidget* parent);
    TPrEditDlg& EditDlg();

    Catalogue& catalogue_;
    // What the column widths were last fitted to.
    struct Fitted {
        const TProdFile* file;
        std::uint64_t generation;
        QFont font;
    };
    std::optional<Fitted> fitted_;
    TPrEditDlg* editDlg_;  // null until first needed when the window makes its own
    ProdListModel* model_;
};

}  // namespace orvandel
