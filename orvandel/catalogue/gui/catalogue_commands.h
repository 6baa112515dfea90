#pragma once

#include <QObject>

class QMainWindow;

namespace orvandel {

struct Catalogue;
class TProdWindow;

// The desk's catalogue feature: the "Products..." command and the catalogue window, made
// with it and kept, a child of `window`, the main window the command is started from.
class CatalogueCommands : public QObject {
    Q_OBJECT
public:
    CatalogueCommands(Catalogue& catalogue, QMainWindow* window);

    TProdWindow* ProdWindow() const { return prodWindow_; }

public slots:
    // The catalogue is shown without blocking; when it is open already it only comes to
    // the front.
    void ProductsClick();

private:
    QMainWindow* window_;
    TProdWindow* prodWindow_;
};

}  // namespace orvandel
