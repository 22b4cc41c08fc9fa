#include "fabrictests/setup/PCIeServices.h"

#include "fabrictests/procedures/AdapterLists.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/pci/PciCore.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <chrono>
#include <utility>
#include <vector>

namespace {

constexpr const char* kPCIeAdaptersHostRouter = "0 0 0 0 0 0 0";
constexpr auto kSettleTime = std::chrono::milliseconds(500);
constexpr auto kOperationTime = std::chrono::milliseconds(100);
constexpr auto kPollPeriod = std::chrono::milliseconds(1);

// Router operation registers of the router space.
constexpr unsigned short kOperationDword = 26;
constexpr unsigned short kMetadataDword = 25;
constexpr unsigned short kFirstDataDword = 9;
constexpr unsigned int kPcieMappingStart = 0x80000030;
constexpr unsigned int kOpcodeAndValidMask = 0x8000FFFF;
constexpr unsigned int kOperationValid = 0x80000000;
constexpr unsigned int kOperationFailed = 0x40000000;
constexpr unsigned int kStatusShift = 24;
constexpr unsigned int kStatusMask = 0x3F;
constexpr unsigned int kStatusNotSupported = 1;
constexpr unsigned int kEntryCountMask = 0xFF;
constexpr unsigned int kEntryIndexShift = 8;
constexpr unsigned int kEntryIndexMask = 0xFF00;
// A mapping entry: the down adapter in DW0, the host-side function in DW1.
constexpr unsigned int kEntryAdapterShift = 1;
constexpr unsigned int kEntryAdapterMask = 0x3F;
// The requirement that the router carries out the PCIe mapping operation.
constexpr auto kPcieMappingRequirement = static_cast<EUSB4_Assertions>(1540);

unsigned int ReadRouterDword(const CSafeString& router, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(router.get(), 0, "DEVICE", dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

void MappingFailed()
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, kPcieMappingRequirement);
}

std::uintptr_t AskNumber(const char* caption, std::uintptr_t max)
{
    std::uintptr_t value = 0;
    CAppState::UserInput()->GetInteger(EUIMode::Modal, 0xFFFFFFFF, caption, "", &value, ENumericBase::Decimal, false,
                                       max, 0, "", "", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    return value;
}

constexpr unsigned short kPCIeAdaptersUpstreamAdapterDword = 1;
constexpr unsigned int kPCIeAdaptersUpstreamAdapterShift = 8;
constexpr unsigned int kPCIeAdaptersUpstreamAdapterMask = 0x3F;
constexpr std::uint8_t kPCIeAdaptersNoAdapter = 255;

// The router's adapters of one type, logged one by one.
void AppendAdapters(const CSafeString& router, std::vector<std::uint8_t>* out, EUSB4AdapterType type,
                    const char* heading, const char* line)
{
    Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, heading, router);
    for (const AdapterListEntry& entry : getAdapterList(router.get(), false, false)) {
        if (entry.m_type != type)
            continue;
        Log().Write(TEST_STATUS_PASS, ELogLevel::Verbose, line, static_cast<int>(entry.m_adapter));
        out->push_back(entry.m_adapter);
    }
}

} // namespace

void PCIeServices::getPCIeDownAdapters(const CSafeString& router, std::vector<std::uint8_t>* out)
{
    AppendAdapters(router, out, ADAPTER_TYPE_PCIE_DOWN, "Finding PCIE Down adapters for %s:\n",
                   "\tFound Downstream Adapter #%d\n");
}

void PCIeServices::getPCIeUpAdapters(const CSafeString& router, std::vector<std::uint8_t>* out)
{
    AppendAdapters(router, out, ADAPTER_TYPE_PCIE_UP, "Finding PCIE Up Adapters for %s:\n",
                   "\tFound Upstream Adapter #%d\n");
}

// The n-th PCIe down adapter goes with the n-th downstream USB4 port.
std::uint8_t PCIeServices::findPairedPCIeAdapter(const CSafeString& router, std::vector<std::uint8_t>* downAdapters)
{
    const std::uint8_t port = ConnectionManager::getConnectedRouterPort(router, false, 1, EXERCISER_NO_DELAY, nullptr);
    const unsigned int upstream = (ReadRouterDword(router, kPCIeAdaptersUpstreamAdapterDword) >> kPCIeAdaptersUpstreamAdapterShift) &
                                  kPCIeAdaptersUpstreamAdapterMask;
    std::size_t index = 0;
    for (const AdapterListEntry& entry : getAdapterList(router.get(), false, false)) {
        if (!ConfigurationSpaceAccess::isPrimaryPort(entry.m_adapter, router.get(), EXERCISER_NO_DELAY))
            continue;
        if (entry.m_adapter == port) {
            if (index >= downAdapters->size())
                return kPCIeAdaptersNoAdapter;
            const std::uint8_t paired = (*downAdapters)[index];
            Log().Info("Found paired PCIe adapters:  downstream adapter=%d  upstream adapter=%d\n",
                       static_cast<int>(paired), static_cast<int>(port));
            return paired;
        }
        if (entry.m_adapter != upstream)
            ++index;
    }
    return kPCIeAdaptersNoAdapter;
}

void PCIeServices::getPCIeAdaptersForTest(SETUP_TYPE type, const CSafeString& rut,
                                          std::vector<std::uint8_t>* adaptersUnderTest,
                                          std::vector<std::uint8_t>* downAdapters)
{
    adaptersUnderTest->clear();
    downAdapters->clear();
    const bool dfp = isDFPSetupType(type);
    const CSafeString router = dfp ? rut : CSafeString(kPCIeAdaptersHostRouter);
    getPCIeDownAdapters(router, downAdapters);
    if (downAdapters->empty())
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT, "%s PCIe Downstream Adapters Not Found. Couldn't get PCIe adapters for test.", router);
    const std::uint8_t paired = findPairedPCIeAdapter(router, downAdapters);
    if (paired == kPCIeAdaptersNoAdapter)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No paired PCIe adapter found.");
    if (dfp) {
        adaptersUnderTest->push_back(paired);
        return;
    }
    *downAdapters = {paired};
    getPCIeUpAdapters(rut, adaptersUnderTest);
    if (adaptersUnderTest->empty())
        DoThrow<ZelRunTimeException>(
            TEST_STATUS_ABORT, "%s PCIe Upstream Adapters Not Found. Couldn't get PCIe adapters for test.", rut);
}

PCIEPort PCIeServices::getPCIeDownstreamEntry(unsigned char adapter, const CSafeString& router)
{
    if (adapter == 255)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                     "Bad adapter number while looking for PCIe downstream entry [%s] adapter %u",
                                     router, static_cast<unsigned int>(adapter));
    ScanForHardwareChanges();
    FlushOutput(true);
    Clock::sleep_for(kSettleTime);

    std::vector<std::pair<unsigned int, unsigned int>> entries;
    unsigned int count = 0;
    for (unsigned int pass = 0;;) {
        // Each pass asks for its own entry; without the index every pass would answer the first.
        HALWriteDwordWithMaskToUSB4ConfigSpace(router.get(), 0, "DEVICE", kMetadataDword, pass << kEntryIndexShift,
                                               kEntryIndexMask, false);
        HALWriteDwordWithMaskToUSB4ConfigSpace(router.get(), 0, "DEVICE", kOperationDword, kPcieMappingStart,
                                               kOpcodeAndValidMask, false);
        const Clock::time_point deadline = Clock::now() + kOperationTime;
        unsigned int operation = 0;
        for (;;) {
            operation = ReadRouterDword(router, kOperationDword);
            if ((operation & kOperationValid) == 0)
                break;
            if (Clock::now() > deadline)
                DoThrow<ZelRunTimeException>(
                    TEST_STATUS_ABORT,
                    "Reading PCIe downstream entries failed becaseu Operation Valid bit of usb4v1::ROUTER_CS_26 is "
                    "not cleared to 0.  Aborting test.");
            Clock::sleep_for(kPollPeriod);
        }
        if (((operation >> kStatusShift) & kStatusMask) == kStatusNotSupported ||
            (operation & kOperationFailed) != 0) {
            Log().Warning("Router Operation PCIe Mapping Failed To Execute.");
            MappingFailed();
            return showMessageWindowEnterBDF();
        }
        const unsigned int metadata = ReadRouterDword(router, kMetadataDword);
        if (pass == 0)
            count = metadata & kEntryCountMask;
        entries.emplace_back(ReadRouterDword(router, kFirstDataDword),
                             ReadRouterDword(router, kFirstDataDword + 1));
        if (++pass >= count)
            break;
    }

    for (std::size_t i = 0; i < entries.size(); ++i)
        Log().Info("\tEntry %d of %d DW0=0x%x DW1=0x%x\n", static_cast<int>(i + 1), static_cast<int>(count),
                   entries[i].first, entries[i].second);
    for (const auto& [dw0, dw1] : entries) {
        if (((dw0 >> kEntryAdapterShift) & kEntryAdapterMask) != adapter)
            continue;
        ScanForHardwareChanges();
        PCIEPort port;
        port.bus = static_cast<std::uint8_t>(dw1 >> 8);
        port.device = static_cast<std::uint8_t>((dw1 >> 3) & 0x1F);
        port.function = static_cast<std::uint8_t>(dw1 & 0x7);
        for (unsigned int dword = 0; dword < port.header.size(); ++dword)
            core::Core_ReadPciConfig32(port.bus, port.device, port.function, dword, &port.header[dword]);
        port.portType = PCIE_PORT_DOWNSTREAM;
        return port;
    }
    Log().Warning("PCIe Downstream Adapter Not Found In Mapping.");
    MappingFailed();
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Couldn't get PCIe Downstream Entry.");
}

PCIEPort PCIeServices::showMessageWindowEnterBDF()
{
    bool proceed = false;
    CAppState::UserInput()->BooleanChoice(
        EUIMode::Modal, 0xFFFFFFFF,
        "PCIe Entry Mapping operation failed, please choose continue to enter RUT's Bus, Device and Function, or "
        "Quit to finish.",
        &proceed, "Continue", "Quit", gui::EAbortPromptState::ShowIfModalAndExecuting, "");
    if (!proceed)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No PCIe port selected.");
    PCIEPort port;
    port.bus = static_cast<std::uint8_t>(AskNumber("Enter Bus:", 255));
    port.device = static_cast<std::uint8_t>(AskNumber("Enter Device:", 31));
    port.function = static_cast<std::uint8_t>(AskNumber("Enter Function:", 7));
    return port;
}

void PCIeServices::updateEntryUnderTest()
{
    ScanForHardwareChanges();
    Clock::sleep_for(kSettleTime);
    if (!isUFPSetupType(m_setupType)) {
        m_entryUnderTest = getPCIeDownstreamEntry(m_testedAdapter, m_topologyId);
        Log().Info("Processing [%s] PCIe adapter %u", m_topologyId, static_cast<unsigned int>(m_testedAdapter));
    } else {
        const std::uint8_t adapter = m_pcieDownAdapters.empty() ? 255 : m_pcieDownAdapters.front();
        m_entryUnderTest = getPCIeDownstreamEntry(adapter, kPCIeAdaptersHostRouter);
        Log().Info("Processing [%s] PCIe adapter %u", kPCIeAdaptersHostRouter, static_cast<unsigned int>(adapter));
    }
    // The testers search and walk the tree below the entry.
    mapPCIeTreeBelow(m_entryUnderTest);
}
