/*
 * Builds the donation page's address from a host and an account, escaping the account byte by byte
 * and taking the host as it stands.
 */
#include "gui/about/donation_address.h"

#include "build_settings.h"

namespace l2h::ui {

namespace {

// The full stop is not in this set, so it is escaped: "a.b@c" comes out as "a%2eb%40c".
bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '~';
}

} // namespace

std::string donationAddress(std::string_view host, std::string_view account) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string business;
    for (const char c : account) {
        if (isUnreserved(c)) {
            business += c;
        } else {
            // "@" becomes "%40" and "." becomes "%2e", as the payment service expects.
            const auto u = static_cast<unsigned char>(c);
            business += '%';
            // The high four bits come first: "@" is 0x40, so its digits are 4 and 0. The unsigned
            // value keeps a byte above 0x7F from giving a negative index.
            business += kHex[u >> 4];
            business += kHex[u & 15];
        }
    }
    std::string address = "https://";
    address += host;
    address += "/xclick/";
    address += "business=" + business;
    address += "&no_shipping=0";
    address += "&no_note=1";
    address += "&tax=0";
    address += "&currency_code=EUR";
    return address;
}

QByteArray donationAddress() {
    return QByteArray::fromStdString(donationAddress(build::kPaymentHost, build::kPaymentAccount));
}

} // namespace l2h::ui
