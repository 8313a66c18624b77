// The address of the donation page that the about box's donation picture opens.
#pragma once

#include <QByteArray>

#include <string>
#include <string_view>

namespace l2h::ui {

// "https://" host "/xclick/" then business=<account>, no_shipping=0, no_note=1, tax=0 and
// currency_code=EUR joined by "&". The account is a mail address written with "%40" for "@"
// and "%2e" for each "."; any other character outside letters, digits, "-", "_" and "~" is
// percent-encoded too, so it can never add a parameter.
std::string donationAddress(std::string_view host, std::string_view account);
// The address for this build's payment host and account.
QByteArray donationAddress();

} // namespace l2h::ui
