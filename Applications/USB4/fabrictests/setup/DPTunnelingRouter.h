#pragma once
// The router that carries a DP tunnel's source or sink side: finds DP IN and
// DP OUT adapters that are available, allocates the DP IN adapter's resource,
// remembers the adapters chosen and reads the router's minimum DP credits.
#include "fabrictests/setup/TunnelingRouter.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/TestStatus.h"

#include <cstdint>
#include <vector>

class DPTunnelingRouter : public TunnelingRouter
{
public:
    explicit DPTunnelingRouter(const Router& router);
    ~DPTunnelingRouter() override;

    // 0 when an adapter of the type (DP IN or DP OUT) was found and recorded, 0x80000000 otherwise.
    TEST_STATUS findAvailableDPAdapter(EUSB4AdapterType type);
    // Throws "Could not find a DP %s Adapter." when there is none.
    std::uint8_t findSecondAvailableDPAdapter(EUSB4AdapterType type);
    // 0x80000000 when the adapter still reports plugged, else 0.
    TEST_STATUS clearAvailableDPAdapter(std::uint8_t adapterNumber);
    bool runQueryDPResourceOperation(std::uint8_t adapterNumber);
    // 0, or 0x20000000 when the operation failed; appends the parameter dwords.
    TEST_STATUS runBufferAllocationOperation(std::vector<std::uint32_t>* out);
    // m_baMinDPAux + m_baMinDPMain after the update.
    std::uint32_t getDPCredits();

    std::uint8_t m_availableDPIn;
    std::uint8_t m_availableDPOut;
    std::uint8_t m_secondAvailableDPIn;
    std::uint8_t m_secondAvailableDPOut;
    // Buffer allocation parameters 2 (baMinDPaux) and 3 (baMinDPmain).
    std::uint32_t m_baMinDPAux;
    std::uint32_t m_baMinDPMain;

private:
    // A DP IN adapter that is available or whose resource the router reports
    // free, and whose resource is then allocated (once).
    bool qualifiesAsDPIn(TunnelingAdapter& entry);
    bool qualifiesAsDPOut(TunnelingAdapter& entry);
    void reportFound(EUSB4AdapterType type, std::uint8_t adapterNumber);
};
