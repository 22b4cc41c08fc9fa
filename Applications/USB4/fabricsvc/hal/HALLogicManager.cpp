#include "fabricsvc/hal/HALLogicManager.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/hostif/RegisterMap.h"
#include "groundwork/DoThrow.h"
#include "groundwork/UserAbort.h"

#include <stdexcept>

namespace {

constexpr unsigned short kDescriptors = 32;
constexpr unsigned short kControlBufferSize = 256;
constexpr unsigned short kDataBufferSize = 4096;
// Data rings: Transmit E2E HopID 1, SOF PDF bitmask 2, EOF PDF bitmask 0x4000.
constexpr unsigned short kDataTxE2EHopID = 1;
constexpr unsigned short kDataSofPdfMask = 2;
constexpr unsigned short kDataEofPdfMask = 0x4000;

std::shared_ptr<PravikDriverWrapper> MakePciWrapper()
{
    try {
        return std::make_shared<PravikDriverWrapper>();
    } catch (std::length_error const& failure) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failure initializing HAL logic manager:\n    %s",
                                     failure.what());
    } catch (std::exception const& failure) {
        Usb4Helper()->PrintStdExceptionMessage(failure, TEST_STATUS_ABORT, false);
        throw;
    } catch (TEST_STATUS status) {
        Usb4Helper()->PrintStdExceptionMessage(status, basic_sv_wrapper<char>(""), false);
        throw;
    }
}

} // namespace

HALLogicManager::HALLogicManager(custom_unique_ptr<HostInterfaceAccess, HostInterfaceAccess>)
    : m_pciWrapper(MakePciWrapper()), m_rxRings(RING_TABLE_SIZE, nullptr), m_txRings(RING_TABLE_SIZE, nullptr)
{
    m_hostInterfaceAccess.SetKestrelMng(&m_kestrelMng);
}

HALLogicManager::~HALLogicManager()
{
    UserAbortPauseScope pause;
    try {
        if (m_hostInterfaceAccess.IsInitialized())
            unsetHostInterfaceAccessDevice();
    } catch (std::exception const& failure) {
        try {
            CAppState::Log()->Error("%s", failure.what());
        } catch (...) {
        }
    } catch (...) {
    }
    // Before the register manager and the driver that hold their DMA memory.
    FreeRings();
}

void HALLogicManager::FreeRings() noexcept
{
    m_controlPort.UnsetControlPortAccessRings();
    std::fill(m_txRings.begin(), m_txRings.end(), nullptr);
    std::fill(m_rxRings.begin(), m_rxRings.end(), nullptr);
    m_ownedRings.clear();
}

void HALLogicManager::setHostInterfaceAccessDevice()
{
    if (m_hostInterfaceAccess.IsInitialized())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  HI interface is already initialized");
    m_hostInterfaceAccess.initInterface();
    initUSB4Access();
    if (!m_controlPort.IsInitialized())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  Port access not initialized");
}

void HALLogicManager::unsetHostInterfaceAccessDevice()
{
    if (!m_hostInterfaceAccess.IsInitialized())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  HI interface not initialized");
    m_controlPort.UnsetControlPortAccessRings();
    if (m_txRings[0] != nullptr)
        m_txRings[0]->TxRingDisableFlow();
    if (m_rxRings[0] != nullptr)
        m_rxRings[0]->RxRingDisableFlow();
    m_hostInterfaceAccess.resetInterface();
}

void HALLogicManager::BuildRings(unsigned short ring)
{
    const bool control = ring == 0;
    const unsigned short bufferSize = control ? kControlBufferSize : kDataBufferSize;
    auto tx = std::make_unique<TXRingManager>(ring, kDescriptors, bufferSize, RingManager::RAW_MODE, false,
                                              m_hostInterfaceAccess, m_kestrelMng);
    m_txRings[ring] = tx.get();
    m_ownedRings.push_back(std::move(tx));
    auto rx = std::make_unique<RXRingManager>(
        ring, kDescriptors, bufferSize, RingManager::RAW_MODE, false, control ? 0 : kDataTxE2EHopID,
        control ? 0 : kDataSofPdfMask, control ? 0 : kDataEofPdfMask, m_hostInterfaceAccess, true, 0,
        m_rxRingSettings[0], m_rxRingSettings[1], m_rxRingSettings[2], m_kestrelMng);
    m_rxRings[ring] = rx.get();
    m_ownedRings.push_back(std::move(rx));
}

void HALLogicManager::initUSB4Access()
{
    if (m_controlPort.IsInitialized())
        return;
    if (!m_hostInterfaceAccess.IsInitialized())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  HI interface not initialized");
    // Rings of an earlier set-up give way to the new ones.
    FreeRings();
    BuildRings(0);
    BuildRings(1);
    const std::uint32_t total = hi_regs::CAPABILITIES_TOTAL_RINGS.Get(m_hostInterfaceAccess.readRegister(hi_regs::CAPABILITIES));
    CAppState::Log()->Write(TEST_STATUS_PASS, Verbose, "Configuring %u TX/RX Rings", total);
    // The limit is the tables' size; the tests check USB4's own limit of 21.
    if (total > RING_TABLE_SIZE)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Failure configuring TX/RX Rings: Host Interface Capabilities reports over 21 total "
                                     "paths (%u)",
                                     total);
    for (std::uint32_t ring = 2; ring < total; ++ring)
        BuildRings(static_cast<unsigned short>(ring));
    m_controlPort.SetControlPortAccessRings(m_txRings, m_rxRings);
}

USB4ControlPortAccess* HALLogicManager::getUSB4ControlPortAccess(bool skipInit)
{
    if (!skipInit && !m_controlPort.IsInitialized()) {
        initUSB4Access();
        if (!m_controlPort.IsInitialized())
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Failure initializing control port access.");
    }
    return &m_controlPort;
}

std::uint32_t HALLogicManager::readPCIHostInterface(unsigned int offset)
{
    return m_hostInterfaceAccess.readRegister(offset);
}
