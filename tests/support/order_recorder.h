#pragma once

#include "order/order_info.h"
#include "order/order_ui.h"

#include <string>
#include <vector>

namespace ordertest {

// Records the writer's boxes instead of showing them.
class RecordingOrderUi : public unlocker::OrderUi {
public:
    struct Box { std::string kind, text, formText; };
    std::vector<Box> boxes;
    void ErrorBox(const std::string& text) override { boxes.push_back({"error", text, {}}); }
    void StatusBox(const std::string& text, const std::string& formText) override {
        boxes.push_back({"status", text, formText});
    }
};

// A paid e-mail order for Visa from a publisher that also takes telephone and fax orders.
inline unlocker::OrderInfo SampleOrder() {
    unlocker::OrderInfo o;
    o.orderByPhone = o.orderByFax = o.orderByEmail = true;
    o.method = unlocker::OrderMethod::Email;
    o.customerName = "Ann Example";
    o.company = "Quay Ltd";
    o.address = "12 Harbour Road";
    o.cityStateZip = "Porthaven, PH 12345";
    o.customerEmail = "ann@example.org";
    o.dayPhone = "555-0123";
    o.customerFax = "555-0124";
    o.cardNumber = "4111111111111111";
    o.cardExpiration = "08/27";
    o.cardBrand = unlocker::CardBrand::Visa;
    o.voicePhone = "555-0100";
    o.faxPhone = "555-0199";
    o.emailAddress = "orders@harbourlane.example";
    o.publisherName = "Harbour Lane Software";
    o.productName = "Tide Table";
    o.priceText = "19.95";
    o.productCode = "TT-100";
    return o;
}

}  // namespace ordertest
