#pragma once
// Vendor names by USB vendor ID, from the downloaded vendor list "norvane.json".
#include "buskit/ReturnCode.h"

extern "C" {
// Copies the vendor's name into buffer (at most size - 1 characters, zero
// filled); 0 when found, 0x80000000 otherwise with the buffer untouched.
RETURN_CODE GetVendorName(int vendorId, char* buffer, int size);
}

// Where the operator downloads the vendor list.
inline constexpr const char* kNorvaneVendorListUrl = "https://www.norvane.com/support/usb-vendor-list.json";
