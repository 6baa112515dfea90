#pragma once

#include "sales/sales_totals.h"

#include <QWidget>

namespace orvandel {

// A bar for each month of the totals, its height the orders or the money, in one colour
// per product stacked, with a legend of the products.
class TSalesChart : public QWidget {
    Q_OBJECT
public:
    explicit TSalesChart(QWidget* parent = nullptr);

    // `totals` must stay until the next call.
    void SetTotals(const SalesTotals* totals, bool money);
    // The colour of the product at `index` of the totals' products.
    static QColor ProductColour(std::size_t index);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SalesTotals* totals_ = nullptr;
    bool money_ = false;
};

}  // namespace orvandel
