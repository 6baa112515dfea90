#pragma once

#include <QObject>

class QMainWindow;

namespace orvandel {

struct Catalogue;
class TProdWindow;

// The desk's catalogue feature: the "Products..." command and the catalogue window, made
// on first use and kept, a child of `window`, the main window the command is started from.
class CatalogueCommands : public QObject {
    Q_OBJECT
public:
    CatalogueCommands(Catalogue& catalogue, QMainWindow* window);

    // Null until the command has been used.
    TProdWindow* ProdWindow() const { return prodWindow_; }

public slots:
    // The catalogue is shown without blocking; when it is open already it only comes to
    // the front.
    void ProductsClick();

private:
    Catalogue& catalogue_;
    QMainWindow* window_;
    TProdWindow* prodWindow_ = nullptr;
};

}  // namespace orvandel
