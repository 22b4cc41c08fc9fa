#pragma once
// The upstream variants of the link disable and link retrain tests act on the
// link that leads to the product's PCIe switch: the parent of the switch's
// upstream port, found in the host's tree by the VIF's device and vendor ID.
#include "fabrictests/setup/PCIEPort.h"

#include <cstdint>
#include <functional>

class PCIeServices;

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

// While it lives, the services' adapter under test is the router's adapter at
// the link the test acts on: for the upstream side, the link above its PCIe
// switch, which at a downstream-facing set-up is not the adapter under test's
// link. The adapter under test is selected again when it ends.
class ActedOnLinkAdapter
{
public:
    ActedOnLinkAdapter(PCIeServices& services, bool upstream);
    ~ActedOnLinkAdapter();
    ActedOnLinkAdapter(const ActedOnLinkAdapter&) = delete;
    ActedOnLinkAdapter& operator=(const ActedOnLinkAdapter&) = delete;

    unsigned adapter() const { return m_Link; }

private:
    PCIeServices& m_Services;
    std::uint8_t m_UnderTest;
    std::uint8_t m_Link;
};
