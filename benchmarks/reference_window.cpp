// References for the desk's windows, built for the benchmarks:
//   reference_window               a main window with four menus, twenty items and a status
//                                  bar: what any program of the desk's kind shows first;
//   reference_window --table FILE  the same with a table of the products of a product.dat,
//                                  read whole and shown through a plain model.
// Each runs until it is closed; the benchmarks' probe notes its first paint and quits it.
#include "catalogue/product_record.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTableView>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class ProductModel : public QAbstractTableModel {
public:
    explicit ProductModel(const char* path) {
        std::ifstream in(path, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (std::size_t at = 0; at + orvandel::ProductRecord::kSize <= bytes.size();
             at += orvandel::ProductRecord::kSize)
            if (!orvandel::ProductRecord::IsFreeSlot(bytes.data() + at))
                products_.push_back(orvandel::ProductRecord::Decode(bytes.data() + at));
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(products_.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const auto& p = products_[static_cast<std::size_t>(index.row())];
        const std::string& text = index.column() == 0   ? p.Code
                                  : index.column() == 1 ? p.Name
                                  : index.column() == 2 ? p.Price
                                                        : p.Description;
        return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }

private:
    std::vector<orvandel::ProductRecord> products_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow window;
    const char* const menus[] = {"&File", "&Edit", "&View", "&Help"};
    for (int m = 0; m < 4; ++m) {
        QMenu* menu = window.menuBar()->addMenu(QString::fromLatin1(menus[m]));
        for (int i = 0; i < 5; ++i) menu->addAction(QStringLiteral("Item %1...").arg(m * 5 + i + 1));
    }
    window.statusBar()->showMessage(QStringLiteral("Ready"));
    if (argc > 2 && std::strcmp(argv[1], "--table") == 0) {
        auto* table = new QTableView(&window);
        table->setModel(new ProductModel(argv[2]));
        window.setCentralWidget(table);
    }
    window.resize(640, 400);
    window.show();
    return QApplication::exec();
}
