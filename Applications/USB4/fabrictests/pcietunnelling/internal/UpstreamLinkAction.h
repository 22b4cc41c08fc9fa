#pragma once
// The upstream variants of the link disable and link retrain tests act on the
// link that leads to the product's PCIe switch: the parent of the switch's
// upstream port, found in the host's tree by the VIF's device and vendor ID.
#include "fabrictests/setup/PCIEPort.h"

#include <functional>

// How the two testers differ in the search.
struct UpstreamLinkAction
{
    const char* notFound;
    // With the failure's text.
    const char* failedWith;
    const char* failed;
    // Rescan before the search (link disable), or after it, before acting (link retrain).
    bool rescanBeforeSearch;
};

// False (with the not-found line) when either port is missing; failures of the
// search or the action leave as ZelRunTimeException (0x40000000).
bool ActOnUpstreamLink(const UpstreamLinkAction& action, unsigned deviceVendorId,
                       const std::function<void(const PCIEPort& parent)>& act);
