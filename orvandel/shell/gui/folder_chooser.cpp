#include "shell/gui/folder_chooser.h"

#include "platform/gui/fonts.h"
#include "platform/gui/message_box.h"
#include "platform/gui/qt_text.h"
#include "shell/folder_list.h"

#include <QComboBox>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace orvandel {
namespace {

constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

// Indents each line by its depth. The indent is drawn, not typed into the text, so that
// typing a name finds it and a screen reader says the name alone.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + Indent(option, index));
        QStyledItemDelegate::paint(painter, indented, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(option, index), 0);
    }

private:
    static int Indent(const QStyleOptionViewItem& option, const QModelIndex& index) {
        return index.data(kDepthRole).toInt() * option.fontMetrics.horizontalAdvance(QStringLiteral("xx"));
    }
};

// The folder list with its own type-ahead: the letters typed in quick succession pick the
// next line whose name starts with them, and opening a folder starts a new search.
class FolderListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

    void keyboardSearch(const QString& search) override {
        if (search.isEmpty() || count() == 0) return;
        if (!typedTimer_.isValid() || typedTimer_.restart() > QApplication::keyboardInputInterval())
            typed_.clear();
        if (!typedTimer_.isValid()) typedTimer_.start();
        typed_ += search;
        // A new search starts below the highlighted line; a longer one may stay on it.
        // The same letter again and again steps through the lines that start with it.
        const bool sameLetter = typed_.count(typed_.front()) == typed_.size();
        const int current = std::max(currentRow(), 0);
        if (Find(typed_, typed_.size() == 1 ? current + 1 : current)) return;
        if (sameLetter) Find(typed_.left(1), current + 1);
    }

    void ResetSearch() {
        typed_.clear();
        typedTimer_.invalidate();
    }

private:
    bool Find(const QString& prefix, int from) {
        for (int i = 0; i < count(); ++i) {
            const int row = (from + i) % count();
            if (item(row)->text().startsWith(prefix, Qt::CaseInsensitive)) {
                setCurrentRow(row);
                scrollToItem(item(row));
                return true;
            }
        }
        return false;
    }

    QString typed_;
    QElapsedTimer typedTimer_;
};

bool IsEnter(QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

}  // namespace

FolderChooser::FolderChooser(QWidget* parent) : QWidget(parent) {
    path_ = new QLineEdit(this);
    path_->setObjectName(QStringLiteral("PathTE"));
    path_->setAccessibleName(QStringLiteral("Folder"));
    path_->setFont(platform::MapFont(QStringLiteral("QuickType Mono"), 11));
    path_->setToolTip(QStringLiteral("Type or paste a folder, then press Enter"));
    list_ = new FolderListWidget(this);
    list_->setObjectName(QStringLiteral("DirectoryListBox1"));
    list_->setAccessibleName(QStringLiteral("Folders"));
    list_->setItemDelegate(new IndentDelegate(list_));
    list_->setUniformItemSizes(true);
    drives_ = new QComboBox(this);
    drives_->setObjectName(QStringLiteral("DriveComboBox1"));
    // On Linux a screen reader names a combo box by its current entry; the description
    // says what the entries are.
    drives_->setAccessibleName(QStringLiteral("Drive"));
    drives_->setAccessibleDescription(QStringLiteral("Drive"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(path_);
    layout->addWidget(list_, 1);
    layout->addWidget(drives_);
    drives_->addItem(QStringLiteral("/"), QStringLiteral("/"));  // the others when filled
    // One volume leaves nothing to choose: the selector shows only once there are more.
    drives_->hide();
    path_->installEventFilter(this);
    list_->installEventFilter(this);
    connect(list_, &QListWidget::itemActivated, this, &FolderChooser::OpenItem);
    connect(list_, &QListWidget::currentItemChanged, this, [this] { typed_ = false; });
    connect(path_, &QLineEdit::textEdited, this, [this] { typed_ = true; });
    connect(drives_, &QComboBox::activated, this, &FolderChooser::DriveComboBox1Change);
    // The home folder until another is set; the other volumes (each one stat'ed) and the
    // list (with the style's folder pictures, which load the icon theme) are read when the
    // chooser is first shown or used, so that a dialog holding one costs little at the
    // desk's start-up.
    folder_ = platform::FromUtf8(NearestExistingFolder(platform::ToUtf8(QDir::homePath())));
}

void FolderChooser::EnsureFilled() {
    if (!filled_) SetFolder(folder_);
}

void FolderChooser::showEvent(QShowEvent* event) {
    EnsureFilled();
    QWidget::showEvent(event);
}

bool FolderChooser::eventFilter(QObject* watched, QEvent* event) {
    if (IsEnter(event)) {
        if (watched == list_) OpenItem(list_->currentItem());
        else if (watched == path_) OpenTyped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FolderChooser::FocusList() {
    EnsureFilled();
    list_->setFocus();
}

void FolderChooser::NamePathField(QLabel* label, const QString& accessibleName) {
    path_->setAccessibleName(accessibleName);
    label->setBuddy(path_);
}

void FolderChooser::FillDrives() {
    // "/" first, then the roots of the other mounted volumes.
    QStringList roots{QStringLiteral("/")};
    for (const QStorageInfo& v : QStorageInfo::mountedVolumes()) {
        const QString root = v.rootPath();
        if (!v.isValid() || !v.isReady() || roots.contains(root)) continue;
        if (!QFileInfo(root).isDir()) continue;
        roots << root;
    }
    std::sort(roots.begin() + 1, roots.end());
    for (const QString& r : roots.mid(1)) drives_->addItem(r, r);  // "/" is there already
    drives_->setVisible(drives_->count() > 1);
}

void FolderChooser::SetFolder(const QString& folder) {
    if (!filled_) {
        filled_ = true;
        FillDrives();
    }
    folder_ = platform::FromUtf8(NearestExistingFolder(platform::ToUtf8(folder)));
    // The drive selector follows: the volume whose root is the longest match.
    int best = 0;
    for (int i = 0; i < drives_->count(); ++i) {
        const QString root = drives_->itemData(i).toString();
        const bool inside = folder_ == root ||
                            folder_.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
        if (inside && root.size() > drives_->itemData(best).toString().size()) best = i;
    }
    drives_->setCurrentIndex(best);
    driveFolders_[drives_->itemData(best).toString()] = folder_;
    path_->setText(folder_);
    Fill();
    typed_ = false;
}

void FolderChooser::Fill() {
    static_cast<FolderListWidget*>(list_)->ResetSearch();
    list_->clear();
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);
    QListWidgetItem* current = nullptr;
    for (const FolderEntry& e : FolderListEntries(platform::ToUtf8(folder_))) {
        auto* item = new QListWidgetItem(e.onPath ? openIcon : closedIcon,
                                         platform::FromUtf8(e.name), list_);
        item->setData(kPathRole, platform::FromUtf8(e.path));
        item->setData(kDepthRole, e.depth);
        if (e.onPath && platform::FromUtf8(e.path) == folder_) current = item;
    }
    if (current) {
        list_->setCurrentItem(current);
        list_->scrollToItem(current, QAbstractItemView::PositionAtCenter);
    }
}

void FolderChooser::Open(const QString& folder) {
    SetFolder(folder);
    emit FolderChanged(folder_);
}

void FolderChooser::OpenItem(QListWidgetItem* item) {
    if (item) Open(item->data(kPathRole).toString());
}

void FolderChooser::OpenHighlighted() {
    EnsureFilled();
    QListWidgetItem* item = list_->currentItem();
    if (item && item->data(kPathRole).toString() != folder_) OpenItem(item);
}

bool FolderChooser::OpenTyped() {
    EnsureFilled();
    const QString typed = path_->text();
    const QString folder = platform::FromUtf8(ResolveTypedFolder(
        platform::ToUtf8(typed), platform::ToUtf8(folder_), platform::ToUtf8(QDir::homePath())));
    const QFileInfo info(folder);
    if (info.isDir()) {
        Open(folder);
        return true;
    }
    platform::PlainMessage(window(), info.exists() ? folder + QStringLiteral(" is not a folder.")
                                                   : QStringLiteral("There is no folder ") + folder +
                                                         QStringLiteral("."));
    // The text stays for mending; the open folder has not changed.
    path_->setFocus();
    path_->selectAll();
    return false;
}

bool FolderChooser::OpenChosen() {
    if (typed_) return OpenTyped();
    OpenHighlighted();
    return true;
}

void FolderChooser::DriveComboBox1Change(int index) {
    const QString root = drives_->itemData(index).toString();
    Open(driveFolders_.value(root, root));
}

}  // namespace orvandel
