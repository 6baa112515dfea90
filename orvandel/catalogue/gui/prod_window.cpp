/*
 * Shows the product catalogue as a four-column grid and carries out the commands that sort, add,
 * edit and remove products. The table model holds no products, just a row count, so cells come
 * live from the file object while a change in the number of rows needs a model reset. A reset also
 * clears the current row, so the methods note the row or the code beforehand and select again
 * through SelectCode. A change runs from a button through a modal dialog or message box to the
 * file object, whose failure ends the command in an error box, and then through Refresh back to
 * the grid. Activation, showing and painting also check whether the grid still matches the
 * catalogue.
 */
#include "catalogue/gui/prod_window.h"

#include "catalogue/gui/pr_edit_dlg.h"
#include "catalogue/product_texts.h"
#include "platform/gui/fonts.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "catalogue/catalogue.h"
#include "shell/desk.h"

#include <QAbstractTableModel>
#include <QEvent>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QStyle>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace orvandel {

// The grid's cells, read from the desk's current Items each time the grid draws them. It
// has at least one row, so an empty catalogue shows one empty row.
class ProdListModel : public QAbstractTableModel {
public:
    explicit ProdListModel(Catalogue& catalogue, QObject* parent) : QAbstractTableModel(parent), catalogue_(catalogue) {}

    // Takes the number of rows from the catalogue as it is now.
    void Reset() {
        // The view drops its current row and selection on a reset, so callers read what they need
        // of them first. The count changes between the two calls because the view must not see a
        // new row count outside such a pair.
        beginResetModel();
        rows_ = Wanted();
        endResetModel();
    }
    // Compares just the number of rows. A change that leaves the count alone needs no reset, as
    // data reads the texts afresh, and a repaint shows it.
    bool InStep() const { return rows_ == Wanted(); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const TProdFile* file = catalogue_.ProdFile();
        // The blank row of an empty catalogue ends here, and so does a row left over when the
        // catalogue has shrunk since the last reset: with rows_ at 5 and four products on file,
        // row 4 gives an empty text instead of reading past Items.
        if (!file || index.row() < 0 || static_cast<std::size_t>(index.row()) >= file->Count()) return QString();
        const ProductRecord& r = file->Items(static_cast<std::size_t>(index.row()));
        switch (index.column()) {
        case 0: return platform::FromCp1252(r.Code);
        case 1: return platform::FromCp1252(r.Name);
        case 2: return platform::FromCp1252(r.Price);
        default: return platform::FromCp1252(DescriptionCell(r.Description));
        }
    }

    // The grid's own header stays hidden (the buttons above stand for it); these names are
    // what a screen reader says for a cell's column.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        static const char* const names[4] = {"Code", "Name", "Price", "Description"};
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 || section > 3)
            return QAbstractTableModel::headerData(section, orientation, role);
        return QString::fromLatin1(names[section]);
    }

private:
    // No file object or no products gives 1, three products give 3.
    int Wanted() const {
        const TProdFile* file = catalogue_.ProdFile();
        return std::max<int>(1, file ? static_cast<int>(file->Count()) : 0);
    }

    Catalogue& catalogue_;
    // The count the view was last told. It starts at the value for an empty catalogue, and
    // FormPaint brings it into step.
    int rows_ = 1;
};

namespace {

// The designed widths, which FitColumns takes as minimums and PlaceHeaders compares against. They
// add up to 479, which leaves 30 of the grid's 509 pixels for its frame and a vertical scroll bar.
constexpr int kColumnWidths[4] = {84, 136, 70, 189};

// Whether reading or writing the catalogue failed; the failure is then shown in the desk's
// general error box and the command goes no further.
template <class T>
bool FailureShown(DeskUi& ui, const platform::Result<T>& done) {
    // A refused change, such as adding a code already on file, is a result and not a failure: the
    // file object has shown its own message, this returns false, and the caller goes on to refresh
    // the grid.
    if (done) return false;
    ui.ErrorBox(ErrorText(done.GetError()));
    return true;
}

// The parent owns the button, so the window's plain pointers need no delete.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption, QRect place) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(place);
    return b;
}

}  // namespace

TProdWindow::TProdWindow(Catalogue& catalogue, QWidget* parent) : TProdWindow(catalogue, nullptr, parent) {}

TProdWindow::TProdWindow(Catalogue& catalogue, TPrEditDlg& editDlg, QWidget* parent)
    : TProdWindow(catalogue, &editDlg, parent) {}

// Both public constructors end here. A null editDlg means that EditDlg makes the dialog at its
// first use.
TProdWindow::TProdWindow(Catalogue& catalogue, TPrEditDlg* editDlg, QWidget* parent)
    : QDialog(parent), catalogue_(catalogue), editDlg_(editDlg) {
    setObjectName(QStringLiteral("ProdWindow"));
    setWindowTitle(QStringLiteral("Product Database"));
    // CustomizeWindowHint switches off the default title bar hints, so the frame has just the
    // parts named here.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setFont(platform::MapFont(QStringLiteral("QuickType Mono"), 13));
    setFixedSize(545, 295);

    const QFont headerFont = platform::MapFont(QStringLiteral("QuickType"), 11);
    CodeButton = MakeButton(this, "CodeButton", QStringLiteral("Code"), {16, 7, 85, 18});
    NameButton = MakeButton(this, "NameButton", QStringLiteral("Name"), {104, 7, 136, 18});
    PriceButton = MakeButton(this, "PriceButton", QStringLiteral("Price"), {243, 7, 69, 18});
    for (QPushButton* b : {CodeButton, NameButton, PriceButton}) {
        b->setFont(headerFont);
        b->setFocusPolicy(Qt::ClickFocus);  // not a tab stop
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in the grid
        // would then press one of them.
        b->setAutoDefault(false);
    }
    CodeButton->setAccessibleDescription(QStringLiteral("Sort by code"));
    NameButton->setAccessibleDescription(QStringLiteral("Sort by name"));
    PriceButton->setAccessibleDescription(QStringLiteral("Sort by price"));
    connect(CodeButton, &QPushButton::clicked, this, &TProdWindow::CodeHdrClick);
    connect(NameButton, &QPushButton::clicked, this, &TProdWindow::NameHdrClick);
    connect(PriceButton, &QPushButton::clicked, this, &TProdWindow::PriceHdrClick);

    DescHdr = new QLabel(QStringLiteral("Description"), this);
    DescHdr->setObjectName(QStringLiteral("DescHdr"));
    DescHdr->setFont(platform::MapFont(QStringLiteral("QuickType"), 12));
    DescHdr->move(318, 8);
    DescHdr->adjustSize();

    model_ = new ProdListModel(catalogue_, this);
    ProdList = new QTableView(this);
    ProdList->setObjectName(QStringLiteral("ProdList"));
    ProdList->setGeometry(17, 32, 509, 221);
    ProdList->setAccessibleName(QStringLiteral("Products"));
    // setModel gives the view a new selection model, so the connection to currentChanged further
    // down has to come after this line.
    ProdList->setModel(model_);
    ProdList->horizontalHeader()->hide();
    ProdList->verticalHeader()->hide();
    // The header's own minimum, which depends on font and style, could otherwise exceed the 18
    // pixels wanted for a row. The same goes for the column widths below.
    ProdList->verticalHeader()->setMinimumSectionSize(1);
    ProdList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    ProdList->verticalHeader()->setDefaultSectionSize(18);
    ProdList->horizontalHeader()->setMinimumSectionSize(1);
    ProdList->setShowGrid(true);
    ProdList->setSelectionBehavior(QAbstractItemView::SelectRows);
    ProdList->setSelectionMode(QAbstractItemView::SingleSelection);
    ProdList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ProdList->setWordWrap(false);
    // Columns grow past their designed widths when a text needs it (a large font, a scaled
    // screen); the grid then scrolls sideways and the header buttons follow their columns.
    ProdList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ProdList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    connect(ProdList->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { PlaceHeaders(); });
    connect(ProdList->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { PlaceHeaders(); });
    ProdList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab leaves the grid for the buttons; the arrows move between rows.
    ProdList->setTabKeyNavigation(false);
    // A double click on the blank row of an empty catalogue opens nothing, because EditButtonClick
    // stops when SelectedRow gives -1.
    connect(ProdList, &QTableView::doubleClicked, this, [this] { EditButtonClick(); });

    const QFont bottomFont = platform::MapFont(QStringLiteral("System"), 13, true);
    AddButton = MakeButton(this, "AddButton", QStringLiteral("&Add..."), {17, 262, 85, 25});
    DeleteButton = MakeButton(this, "DeleteButton", QStringLiteral("&Remove"), {113, 262, 85, 25});
    EditButton = MakeButton(this, "EditButton", QStringLiteral("&Edit"), {213, 262, 85, 25});
    OKButton = MakeButton(this, "OKButton", QStringLiteral("&OK"), {433, 262, 92, 25});
    OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    for (QPushButton* b : {AddButton, DeleteButton, EditButton, OKButton}) {
        b->setFont(bottomFont);
        b->setAutoDefault(false);
    }
    connect(AddButton, &QPushButton::clicked, this, &TProdWindow::AddButtonClick);
    connect(DeleteButton, &QPushButton::clicked, this, &TProdWindow::DeleteButtonClick);
    connect(EditButton, &QPushButton::clicked, this, &TProdWindow::EditButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TProdWindow::OKButtonClick);
    setTabOrder(ProdList, AddButton);
    // Edit and Remove are offered only while a product is selected.
    connect(ProdList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TProdWindow::UpdateButtons);
    // A reset clears the current row without emitting currentChanged, so the buttons need this
    // second signal.
    connect(model_, &QAbstractItemModel::modelReset, this, &TProdWindow::UpdateButtons);
    UpdateButtons();
}

void TProdWindow::UpdateButtons() {
    // The blank row can be the current one and still counts as no selection, since SelectedRow
    // checks it against the number of products.
    const bool selected = SelectedRow() >= 0;
    // A button about to be disabled hands the keyboard on rather than dropping it.
    if (!selected && (EditButton->hasFocus() || DeleteButton->hasFocus())) ProdList->setFocus();
    EditButton->setEnabled(selected);
    DeleteButton->setEnabled(selected);
}

// Qt deletes the child widgets, the model and an edit dialog that EditDlg made, as that one is a
// child of this window. A dialog handed in is not given this parent and stays with its owner.
TProdWindow::~TProdWindow() = default;

bool TProdWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(event);
}

// Showing a window need not activate it, so the grid is brought up to date here as well as on
// WindowActivate.
void TProdWindow::showEvent(QShowEvent* event) {
    FormActivate();
    QDialog::showEvent(event);
}

// Resetting the model in the middle of a paint would change the grid while it is being drawn, so
// the call waits for the event loop. With this window as context it is dropped if the window is
// destroyed first. If several paints have queued it, the later calls find the model in step and
// just ask for a repaint.
void TProdWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    // The grid draws its cells from Items; when the catalogue changed size meanwhile (a
    // new data folder), the rows follow right after this paint.
    if (!model_->InStep()) QTimer::singleShot(0, this, [this] { FormPaint(); });
}

void TProdWindow::FormActivate() {
    FitColumns();
    FormPaint();
    ShowOrder();
}

void TProdWindow::FitColumns() {
    const TProdFile* file = catalogue_.ProdFile();
    const QFont font = ProdList->font();
    const Fitted now{file, file ? file->Generation() : 0, font};
    // The file object raises its generation whenever it sorts or places a change, so three equal
    // values mean the same texts in the same font. The kept file pointer is compared and not
    // followed.
    if (fitted_ && fitted_->file == now.file && fitted_->generation == now.generation &&
        fitted_->font == now.font) {
        PlaceHeaders();
        return;
    }
    const QFontMetrics metrics(font);
    // An item's text is inset on both sides by the style's focus margin plus one. With a focus
    // margin of 2 this gives 2 * (2 + 1) + 4 = 10 pixels on top of the text.
    const int margin = 2 * (ProdList->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, ProdList) + 1) + 4;
    const std::size_t count = file ? file->Count() : 0;
    // A cell's text has as many characters as its field has bytes (a description cell
    // shows at most its first 40, its line breaks as two characters). In a font of fixed
    // pitch the widest texts are the longest, so only those need measuring.
    const auto length = [file](std::size_t row, int column) -> std::size_t {
        const ProductRecord& r = file->Items(row);
        switch (column) {
        case 0: return r.Code.size();
        case 1: return r.Name.size();
        case 2: return r.Price.size();
        default: return std::min<std::size_t>(r.Description.size(), 40);
        }
    };
    // QFontInfo describes the font really in use, which may differ from the one asked for.
    const bool fixedPitch = QFontInfo(font).fixedPitch();
    // Limits the measuring in a fixed-pitch font, where many rows can share the longest length. In
    // a proportional font a shorter text may be the wider one, so no row is skipped there.
    constexpr std::size_t kLongestMeasured = 32;
    for (int c = 0; c < 4; ++c) {
        std::size_t longest = 0;
        if (fixedPitch)
            for (std::size_t r = 0; r < count; ++r) longest = std::max(longest, length(r, c));
        int width = kColumnWidths[c];
        std::size_t measured = 0;
        for (std::size_t r = 0; r < count && (!fixedPitch || measured < kLongestMeasured); ++r) {
            // With lengths 5, 8 and 8, the first row is passed over and the other two are
            // measured.
            if (fixedPitch && length(r, c) != longest) continue;
            ++measured;
            const QModelIndex cell = model_->index(static_cast<int>(r), c);
            width = std::max(width, metrics.horizontalAdvance(cell.data().toString()) + margin);
        }
        ProdList->setColumnWidth(c, width);
    }
    fitted_ = now;
    // setColumnWidth already leads to PlaceHeaders through sectionResized, but not when a width
    // stays as it was, so the headers are placed once more at the end.
    PlaceHeaders();
}

void TProdWindow::PlaceHeaders() {
    // As designed while the columns have their designed widths and the grid is not scrolled.
    bool designed = ProdList->horizontalScrollBar()->value() == 0;
    for (int c = 0; c < 4; ++c) designed = designed && ProdList->columnWidth(c) == kColumnWidths[c];
    if (designed) {
        CodeButton->setGeometry(16, 7, 85, 18);
        NameButton->setGeometry(104, 7, 136, 18);
        PriceButton->setGeometry(243, 7, 69, 18);
        DescHdr->move(318, 8);
    } else {
        // The headers are children of the window, not of the grid, so nothing clips them at the
        // grid's edge; one whose column starts more than 2 pixels left of it is hidden whole.
        // Scrolled by 100 with designed widths, column 1 starts at 84 - 100 = -16 and its button
        // goes, while column 2 starts at 220 - 100 = 120 and keeps its own.
        const int left = ProdList->x() + ProdList->frameWidth();
        const int right = ProdList->x() + ProdList->width();
        const auto above = [&](QWidget* header, int column, int y, int height) {
            const int x = left + ProdList->columnViewportPosition(column);
            header->setGeometry(x, y, ProdList->columnWidth(column), height);
            header->setVisible(x >= left - 2 && x < right);
        };
        above(CodeButton, 0, 7, 18);
        above(NameButton, 1, 7, 18);
        above(PriceButton, 2, 7, 18);
        above(DescHdr, 3, 8, DescHdr->sizeHint().height());
    }
}

void TProdWindow::FormPaint() {
    if (model_->InStep()) {
        ProdList->viewport()->update();
        return;
    }
    // Read before Reset clears it. No code is noted here, so the row number is kept, not the
    // product; -1 becomes row 0.
    const int row = SelectedRow();
    model_->Reset();
    FitColumns();
    SelectCode({}, std::max(row, 0));
}

void TProdWindow::ShowOrder() {
    // A Sort above 2 leaves all three captions plain, which fits the file object's sorting by
    // place in the file for such a value.
    const QPushButton* current = catalogue_.State().settings.Sort == 0   ? CodeButton
                                 : catalogue_.State().settings.Sort == 1 ? NameButton
                                 : catalogue_.State().settings.Sort == 2 ? PriceButton
                                                            : nullptr;
    for (QPushButton* b : {CodeButton, NameButton, PriceButton}) {
        QFont f = b->font();
        f.setBold(b == current);
        b->setFont(f);
    }
}

void TProdWindow::CodeHdrClick() { ChooseOrder(0); }
void TProdWindow::NameHdrClick() { ChooseOrder(1); }
void TProdWindow::PriceHdrClick() { ChooseOrder(2); }

void TProdWindow::ChooseOrder(std::uint16_t key) {
    if (catalogue_.State().settings.Sort == key) return;
    std::string code;
    // SelectedRow gives 0 or more just when there is a file object and the row lies within it, so
    // neither is checked again. The code is copied because sorting moves the records.
    if (const int row = SelectedRow(); row >= 0) code = catalogue_.ProdFile()->Items(static_cast<std::size_t>(row)).Code;
    // Stored before the call to Refresh, which takes no key and sorts by the one in the settings.
    catalogue_.State().settings.Sort = key;
    if (TProdFile* file = catalogue_.ProdFile(); file && FailureShown(catalogue_.State().ui, file->Refresh())) return;
    ShowOrder();
    ProdList->setFocus();
    model_->Reset();
    SelectCode(code, 0);
}

// Gives -1 without a file object, without a current row, and for a row at or past the number of
// products, as the blank row is.
int TProdWindow::SelectedRow() const {
    const TProdFile* file = catalogue_.ProdFile();
    const QModelIndex current = ProdList->currentIndex();
    if (!file || !current.isValid() || static_cast<std::size_t>(current.row()) >= file->Count()) return -1;
    return current.row();
}

// An empty code means selection by row alone, and a code that is not found falls back to the row
// too. The row is clamped: 4 with four products left becomes 3, and -1 becomes 0.
void TProdWindow::SelectCode(const std::string& code, int row) {
    const TProdFile* file = catalogue_.ProdFile();
    const int count = file ? static_cast<int>(file->Count()) : 0;
    if (count == 0) {
        // The blank row becomes current so that the keyboard has a place in the grid. Edit and
        // Remove stay disabled.
        ProdList->setCurrentIndex(model_->index(0, 0));
        return;
    }
    int chosen = std::clamp(row, 0, count - 1);
    if (!code.empty()) {
        for (int i = 0; i < count; ++i) {
            if (file->Items(static_cast<std::size_t>(i)).Code == code) {
                chosen = i;
                break;
            }
        }
    }
    ProdList->setCurrentIndex(model_->index(chosen, 0));
    ProdList->scrollTo(model_->index(chosen, 0));
}

void TProdWindow::Refresh(const std::string& code, int row) {
    // The product data file object keeps its Items in step with its own changes.
    model_->Reset();
    // The rows are reset first, because FitColumns and SelectCode reach cells through
    // model_->index, which gives an invalid index for a row the model does not have yet.
    FitColumns();
    SelectCode(code, row);
}

TPrEditDlg& TProdWindow::EditDlg() {
    if (!editDlg_) {
        editDlg_ = new TPrEditDlg;
        // The flags are passed along because setParent with a parent alone clears the window flag
        // and would embed the dialog in this window as a plain child.
        editDlg_->setParent(this, editDlg_->windowFlags());
    }
    // The check asks for the file object at the time it runs, so it follows a catalogue that has
    // been given another one.
    editDlg_->SetCodeTaken([this](const std::string& code) {
        return catalogue_.ProdFile() && catalogue_.ProdFile()->HasCode(code);
    });
    return *editDlg_;
}

// Sizes and places the dialog without showing it; the callers then run exec.
void TProdWindow::ShowEditDlg() {
    // Over the catalogue, where the publisher is looking, and wholly on its screen.
    EditDlg().adjustSize();
    // If the catalogue's frame measured 553 by 322 around its 545 by 295, a dialog not yet shown
    // would be taken as 8 wider and 27 higher than its own size. The size is settled before
    // centring, which depends on it.
    QRect place = EditDlg().frameGeometry();
    // Before its first showing the dialog knows no frame of its own; the catalogue's is alike.
    if (!EditDlg().isVisible() && place.size() == EditDlg().size())
        place.setSize(place.size() + frameGeometry().size() - size());
    place.moveCenter(frameGeometry().center());
    QScreen* screen = this->screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The position goes in with top before left, whereas the screen area starts with left.
    const WindowPlace at = KeepWithin({place.top(), place.left()}, place.width(), place.height(),
                                      {avail.left(), avail.top(), avail.width(), avail.height()});
    EditDlg().move(at.Left, at.Top);
}

void TProdWindow::AddButtonClick() {
    EditDlg().Fill(ProductRecord{}, TPrEditDlg::Mode::Add);
    ShowEditDlg();
    // exec runs its own event loop until the dialog closes, so the file object is asked for again
    // afterwards instead of being kept from before.
    const int result = EditDlg().exec();
    BackToGrid();
    if (result != QDialog::Accepted) return;

    const ProductRecord r = EditDlg().Record();
    if (TProdFile* file = catalogue_.ProdFile(); file && FailureShown(catalogue_.State().ui, file->Add(r))) return;
    // The sort order decides where the new product stands, so it is looked up by its code. After a
    // refusal for a code already on file, the same search selects the product that has it.
    Refresh(r.Code, SelectedRow());
}

void TProdWindow::EditButtonClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    EditDlg().Fill(catalogue_.ProdFile()->Items(static_cast<std::size_t>(row)), TPrEditDlg::Mode::Edit);
    ShowEditDlg();
    const int result = EditDlg().exec();
    BackToGrid();
    if (result != QDialog::Accepted) return;

    // The record still carries the Place it was filled with. Update writes there only if the code
    // on file matches, which is why Edit mode must leave the code unchanged.
    const ProductRecord r = EditDlg().Record();
    if (TProdFile* file = catalogue_.ProdFile(); file && FailureShown(catalogue_.State().ui, file->Update(r))) return;
    // A new name can move the product to another row under the current order, so the code is
    // searched first and the old row is the fallback.
    Refresh(r.Code, row);
}

void TProdWindow::DeleteButtonClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    // A copy, not a reference: the message box runs an event loop in which Items may change, and
    // Remove needs the Place and Code of the product that was asked about.
    const ProductRecord r = catalogue_.ProdFile()->Items(static_cast<std::size_t>(row));
    const auto answer = platform::ShowMessageBox(
        this, QStringLiteral("Sure you want to remove ") + platform::FromCp1252(r.Name) + QStringLiteral("?"),
        QStringLiteral("Warning"), QMessageBox::Warning, QMessageBox::Yes | QMessageBox::Cancel,
        QMessageBox::Cancel,
        {{QMessageBox::Yes, QStringLiteral("&Yes")}, {QMessageBox::Cancel, QStringLiteral("&Cancel")}});
    BackToGrid();
    if (answer != QMessageBox::Yes) return;
    if (TProdFile* file = catalogue_.ProdFile(); file && FailureShown(catalogue_.State().ui, file->Remove(r))) return;
    // Without a code the row number is kept, so the product after the removed one is selected.
    // Removing row 2 of five selects the former row 3; removing row 4, the last, selects row 3.
    Refresh({}, row);
}

void TProdWindow::BackToGrid() {
    // The dialog that just closed hands the keyboard back here, not to the main window
    // behind.
    activateWindow();
    ProdList->setFocus(Qt::OtherFocusReason);
}

void TProdWindow::PlaceBeside(const QWidget& owner, int keepVisible) {
    const QRect ownerFrame = owner.frameGeometry();
    QSize outer = frameGeometry().size();
    // Before its first showing the window knows no frame of its own; the owner's is alike.
    if (!isVisible() && outer == size()) outer += ownerFrame.size() - owner.size();
    QScreen* screen = owner.screen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // The qualified name is needed because plain PlaceBeside would find this member function. The
    // last argument adds the height of the owner's frame above its client area: with the frame's
    // top at 100, the client area's at 127 and keepVisible 24, it is 24 + 27 = 51.
    const WindowPlace place = orvandel::PlaceBeside(
        {ownerFrame.left(), ownerFrame.top(), ownerFrame.width(), ownerFrame.height()},
        outer.width(), outer.height(), {avail.left(), avail.top(), avail.width(), avail.height()},
        8, keepVisible + (owner.geometry().top() - ownerFrame.top()));
    move(place.Left, place.Top);
}

void TProdWindow::OKButtonClick() {
    // Hides the window without destroying it, so the grid and an edit dialog already made are
    // there for the next showing, when showEvent brings the rows up to date.
    hide();
}

}  // namespace orvandel
