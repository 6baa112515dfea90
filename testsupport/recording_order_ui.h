#pragma once

// The stand-in for the order form writer's boxes, shared as the desk's ones are.

#include "order/order_ui.h"

#include <string>
#include <vector>

namespace testsupport {

// The writer's boxes in order, instead of shown.
struct RecordingOrderUi : unlocker::OrderUi {
    struct Box { std::string kind, text, formText, mailtoUrl; };
    std::vector<Box> boxes;

    void ErrorBox(const std::string& text) override { boxes.push_back({"error", text, {}, {}}); }
    void StatusBox(const std::string& text, const std::string& formText,
                   const std::string& mailtoUrl) override {
        boxes.push_back({"status", text, formText, mailtoUrl});
    }
};

}  // namespace testsupport
