#pragma once
// The order most tests and benchmarks start from.
#include "order/order_info.h"

namespace testsupport {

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

}  // namespace testsupport
