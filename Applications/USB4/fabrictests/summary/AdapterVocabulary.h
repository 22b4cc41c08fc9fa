#pragma once
// The words both summaries print for an adapter: its heading label (with the
// adapter number) and its kind, by adapter type, including the list's own
// values for unsupported, ERR_ADDR and DROM-unused adapters.
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"

#include <cstdint>

struct AdapterWords
{
    CSafeString label;
    CSafeString kind;
};

// lane0 tells lane 0 of its port from the other lane; other types ignore it.
AdapterWords DescribeAdapter(std::uint8_t adapter, EUSB4AdapterType type, bool lane0);
