#pragma once
// HALLogicManager: the one object behind the HAL functions. It holds the
// host-interface stack (register window, driver wrapper, register manager,
// control port, reset manager, PCI access wrapper), builds the rings when the
// host interface is set, hands them to the control port and takes everything
// down in reverse order. The HAL keeps one, from HALInitLib to HALRelease.

#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/ResetManager.h"
#include "fabricsvc/hostif/HostInterfaceAccess.h"
#include "fabricsvc/hostif/KestrelDriver.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/pci/PravikDriverWrapper.h"
#include "fabricsvc/rings/RXRingManager.h"
#include "fabricsvc/rings/TXRingManager.h"
#include "groundwork/CustomUniquePtr.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class HALLogicManager
{
public:
    // Ring numbers run 0 to 31.
    static constexpr std::size_t RING_TABLE_SIZE = 32;

    // The access object passed in is not kept: the manager has its own. No
    // hardware is touched yet.
    explicit HALLogicManager(custom_unique_ptr<HostInterfaceAccess, HostInterfaceAccess> access);
    ~HALLogicManager();
    HALLogicManager(HALLogicManager const&) = delete;
    HALLogicManager& operator=(HALLogicManager const&) = delete;

    // Sets up the register window and builds the rings.
    void setHostInterfaceAccessDevice();
    // Stops ring 0 and resets the register window; the port forgets its rings.
    void unsetHostInterfaceAccessDevice();
    // Builds the rings the host interface reports and hands them to the port.
    void initUSB4Access();
    // With skipInit false the rings are built first when the port has none.
    USB4ControlPortAccess* getUSB4ControlPortAccess(bool skipInit);
    KestrelMng* GetKestrelMng() { return &m_kestrelMng; }
    HostInterfaceAccess& GetHostInterfaceAccess() { return m_hostInterfaceAccess; }
    ResetManager& GetResetManager() { return m_resetManager; }
    std::shared_ptr<PravikDriverWrapper> const& GetPciWrapper() const { return m_pciWrapper; }
    // A register of the register window (not PCI configuration space).
    std::uint32_t readPCIHostInterface(unsigned int offset);

    std::vector<TXRingManager*> const& TxRings() const { return m_txRings; }
    std::vector<RXRingManager*> const& RxRings() const { return m_rxRings; }

private:
    // The ring managers of one number, built transmit first.
    void BuildRings(unsigned short ring);
    // Frees every ring manager and nulls the tables.
    void FreeRings() noexcept;

    HostInterfaceAccess m_hostInterfaceAccess;
    KestrelDriver m_driver;
    KestrelMng m_kestrelMng{m_hostInterfaceAccess, m_driver};
    USB4ControlPortAccess m_controlPort{m_hostInterfaceAccess, m_kestrelMng};
    ResetManager m_resetManager;
    std::shared_ptr<PravikDriverWrapper> m_pciWrapper;
    // Passed to every receive ring as its three kept values; nothing reads them.
    std::array<std::uint32_t, 3> m_rxRingSettings{};
    std::vector<RXRingManager*> m_rxRings;
    std::vector<TXRingManager*> m_txRings;
    // The ring managers the tables point at.
    std::vector<std::unique_ptr<RingManager>> m_ownedRings;
};
