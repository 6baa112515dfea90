#pragma once

#include "order/order_ui.h"

namespace unlocker {

// The order form writer's boxes, shown without owner in the middle of the screen.
class QtOrderUi : public OrderUi {
public:
    void ErrorBox(const std::string& text) override;
    void StatusBox(const std::string& text) override;
};

}  // namespace unlocker
