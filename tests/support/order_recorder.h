/*
 * Takes the place of the order writer's message boxes: both overrides append to one list, so a
 * test reads errors and status boxes in the order they came.
 */
#pragma once

#include "order/order_info.h"
#include "order/order_ui.h"
#include "testsupport/sample_order.h"

#include <string>
#include <vector>

namespace support {

// Records the writer's boxes instead of showing them.
class RecordingOrderUi : public unlocker::OrderUi {
public:
    // `formText` stays empty for an error box.
    struct Box { std::string kind, text, formText; };
    std::vector<Box> boxes;
    void ErrorBox(const std::string& text) override { boxes.push_back({"error", text, {}}); }
    void StatusBox(const std::string& text, const std::string& formText) override {
        boxes.push_back({"status", text, formText});
    }
};

using testsupport::SampleOrder;

}  // namespace support
