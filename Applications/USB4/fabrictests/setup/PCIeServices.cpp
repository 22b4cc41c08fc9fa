#include "fabrictests/setup/PCIeServices.h"

#include "fabrictests/procedures/LinkConfiguration.h"
#include "fabrictests/procedures/PCIConfigSpace.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/TMUModes.h"
#include "fabrictests/procedures/VIFLookups.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/input/UserInput.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALConfigSpace.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <map>

namespace {

constexpr std::uint32_t kUnknownDevice = 0xFFFFFFFF;
constexpr std::uint64_t kPCIeServicesProductScope = ~std::uint64_t{0};
constexpr const char* kPCIeServicesHostRouter = "0 0 0 0 0 0 0";
constexpr std::uint8_t kNoPcieAdapter = 255;
constexpr TunnelingAdapters kPCIeServicesNoAdapters{kNoPcieAdapter, kNoPcieAdapter, kNoPcieAdapter, kNoPcieAdapter};
// How long the tunnelled PCIe link gets to train once the path is up.
constexpr auto kPathSettleTime = std::chrono::seconds(15);

// Router device ID to the PCI device ID its PCIe port shows: as a host-side
// port and as seen by the PCIe tunnelling tests. Related silicon shares one ID.
struct PortIds {
    std::uint32_t host;
    std::uint32_t device;
};

const std::map<std::uint16_t, PortIds>& RouterPortIds()
{
    static const std::map<std::uint16_t, PortIds> kIds = {
        {0x0B26, {0x0B26, 0x0B26}}, {0x1133, {0x1134, 0x1133}}, {0x1134, {0x1134, 0x1133}},
        {0x15E7, {0x15E7, 0x15E7}}, {0x15E8, {0x15E8, 0x15E8}}, {0x15EA, {0x15EB, 0x15EA}},
        {0x15EB, {0x15EB, 0x15EA}}, {0x15EC, {0x15EB, 0x15EA}}, {0x15EF, {0x15EF, 0x15EF}},
        {0x1136, {0x1136, 0x1136}}, {0x1137, {0x1137, 0x1137}}, {0x463E, {0x463E, 0x463E}},
        {0x466D, {0x466D, 0x466D}}, {0x7EB2, {0x7EB3, 0x7EB2}}, {0x7EB3, {0x7EB3, 0x7EB2}},
        {0x7EC2, {0x7EC2, 0x7EC2}}, {0x9A1B, {0x9A1B, 0x9A1B}}, {0x9A1D, {0x9A1D, 0x9A1D}},
        {0x9A1F, {0x9A1F, 0x9A1F}}, {0x9A21, {0x9A21, 0x9A21}}, {0xA73E, {0xA73E, 0xA73E}},
        {0xA76D, {0xA76D, 0xA76D}}, {0x5780, {0x5782, 0x5780}}, {0x5781, {0x5782, 0x5780}},
        {0x5782, {0x5782, 0x5780}}, {0x8A0D, {0x8A0D, 0x8A17}},
    };
    return kIds;
}

unsigned int RouterDword(const CSafeString& route, unsigned short dword)
{
    unsigned int value = 0;
    HALReadDwordFromUSB4ConfigurationSpace(route.get(), 0, "DEVICE", dword, &value, PASSIVE_PROCESS,
                                           EXERCISER_NO_DELAY);
    return value;
}

std::uint16_t RouterDeviceId(const CSafeString& route)
{
    return static_cast<std::uint16_t>(RouterDword(route, 0) >> 16);
}

} // namespace

PCIeServices::PCIeServices(SETUP_TYPE setupType, CVendorInfoFile* vif)
    : m_setupType(setupType), m_vif(vif), m_infoFormat(GoodCheckFormat()), m_pathUp(false), m_testedAdapter(255),
      m_usb4Version(static_cast<EUSB4Version>(0)), m_pathAdapters(kPCIeServicesNoAdapters), m_hostHopAdapters(kPCIeServicesNoAdapters)
{
}

PCIeServices::~PCIeServices() = default;

SETUP_TYPE PCIeServices::getSetup() const { return m_setupType; }
CSafeString PCIeServices::getTopologyId() const { return m_topologyId; }
CSafeString PCIeServices::getCompliantTopologyId() const { return m_compliantTopologyId; }
const CFormatInfo* PCIeServices::getInfoFormat() const { return &m_infoFormat; }
std::vector<std::uint8_t>* PCIeServices::getAdaptersUnderTest() { return &m_adaptersUnderTest; }
std::vector<std::uint8_t>* PCIeServices::getPCIeDownAdapters() { return &m_pcieDownAdapters; }
PCIEPort* PCIeServices::getEntryUnderTest() { return &m_entryUnderTest; }
std::uint8_t PCIeServices::getTestedAdapter() const { return m_testedAdapter; }
void PCIeServices::setTestedAdapter(unsigned char adapter) { m_testedAdapter = adapter; }
bool PCIeServices::checkPathUP() const { return m_pathUp; }
EUSB4Version PCIeServices::getUSB4Version() const { return m_usb4Version; }

std::uint32_t PCIeServices::getRouterPCIEHostDeviceID(const CSafeString& route)
{
    const auto found = RouterPortIds().find(RouterDeviceId(route));
    return found != RouterPortIds().end() ? found->second.host : kUnknownDevice;
}

std::uint32_t PCIeServices::getRouterPCIEDeviceID(const CSafeString& route)
{
    const auto found = RouterPortIds().find(RouterDeviceId(route));
    return found != RouterPortIds().end() ? found->second.device : kUnknownDevice;
}

std::uint32_t PCIeServices::getDeviceVendorIDFromVIF()
{
    std::uint32_t halves[2] = {};
    const char* fields[2] = {"vif:USB4_PCIe_Switch_Device_ID", "vif:USB4_PCIe_Switch_Vendor_ID"};
    for (int i = 0; i < 2; ++i) {
        if (const std::optional<std::uint32_t> value =
                getVIFProductNumericValue(m_topologyId, *m_vif, fields[i], kPCIeServicesProductScope))
            halves[i] = *value;
        else
            CAppState::Log()->Error("Couldn't read %s from VIF.", fields[i]);
    }
    return (halves[0] << 16) | halves[1];
}

CSafeString PCIeServices::showMessageWindowEnterDumpPath()
{
    const std::optional<CSafeString> folder =
        CAppState::UserInput()->PickDirectory("Please enter path to traffic generator dump file", "", "");
    return folder.value_or(CSafeString());
}

CSafeString PCIeServices::showMessageWindowEnterBatPath()
{
    const std::optional<CSafeString> file = CAppState::UserInput()->PickSingleFile(
        "Please enter path to traffic generator bat file", "", "*(*.bat)|*.bat||", "");
    if (!file || file->empty())
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "No generator batch file selected.");
    return *file;
}

void PCIeServices::showMessageWindowWithInfo(const CSafeString& text)
{
    CAppState::UserInput()->ShowInfo(EUIMode::Modeless, 0xFFFFFFFF, text, true, "", EUIEmphasis::None,
                                     gui::EAbortPromptState::ShowIfModalAndExecuting, "");
}

void PCIeServices::SetUSB4Version(sv_wrapper route)
{
    m_usb4Version = ConnectionManager::getUSB4Version(CSafeString(route));
    CAppState::Log()->Info("Router at %s is %s", route, CUSB4Texts::USB4VersionStr(m_usb4Version));
}

std::uint8_t PCIeServices::getLTSSM()
{
    constexpr unsigned int kLtssmShift = 25;
    constexpr unsigned int kLtssmMask = 0xF;
    unsigned int first = 0;
    HALReadDwordFromUSB4ConfigurationSpace(m_topologyId.get(), m_testedAdapter, "PORT",
                                           getPcieAdapterCapability(m_topologyId, m_testedAdapter), &first,
                                           PASSIVE_PROCESS, EXERCISER_NO_DELAY);
    return static_cast<std::uint8_t>((first >> kLtssmShift) & kLtssmMask);
}

std::uint8_t PCIeServices::getUpstreamLinkAdapter()
{
    if (isUFPSetupType(m_setupType))
        return m_testedAdapter;
    std::vector<std::uint8_t> upstream;
    getPCIeUpAdapters(m_topologyId, &upstream);
    return upstream.empty() ? kNoPcieAdapter : upstream.front();
}

void PCIeServices::initSetup(SetupAdapter::TargetLinkSpeed speed, eFirstSetup first)
{
    resetRUT(AN_DEV_UFP1, RESET_HOST_PORTS);
    enumerateSetup(m_setupType, m_topologyId, m_compliantTopologyId, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true,
                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
    HALClearAndAckRxRing();
    // One access to the router under test; what it answers is not needed.
    if (isDFPSetupType(m_setupType))
        ConnectionManager::getConnectedRouterPort(m_topologyId, false, 1, EXERCISER_NO_DELAY, nullptr);
    else
        RouterDword(m_topologyId, 1);
    configureLinkSpeedAndWidth(m_setupType, m_topologyId, m_compliantTopologyId, speed,
                               SetupAdapter::TARGET_SPEED_MAX_GEN, SetupAdapter::TARGET_WIDTH_X2);
    if (first == FIRST_SETUP)
        getPCIeAdaptersForTest(m_setupType, m_topologyId, &m_adaptersUnderTest, &m_pcieDownAdapters);
    m_usb4Version = ConnectionManager::getUSB4Version(m_topologyId);
    CAppState::Log()->Info("USB4 Version = %s", CUSB4Texts::USB4VersionStr(m_usb4Version));
    FlushOutput(true);
}

void PCIeServices::setupPath()
{
    m_pathAdapters = kPCIeServicesNoAdapters;
    if (m_setupType == AN_DEV_UFP1) {
        m_pathAdapters.m_ufpPCIeAdapter = m_testedAdapter;
        m_pathAdapters.m_dfpPCIeAdapter = m_pcieDownAdapters.empty() ? 255 : m_pcieDownAdapters.front();
    } else if (m_setupType == AN_HUB_UFP2) {
        m_hostHopAdapters.m_ufpPCIeAdapter = m_testedAdapter;
    } else {
        m_pathAdapters.m_dfpPCIeAdapter = m_testedAdapter;
    }
    setupPCIePath(m_setupType, m_topologyId, m_compliantTopologyId, m_pathAdapters, m_hostHopAdapters);
    m_pathUp = true;
    CAppState::Log()->Info("Wait 15 seconds...");
    FlushOutput(true);
    Clock::sleep_for(kPathSettleTime);
}

void PCIeServices::setTMU(bool enable, unsigned short interval)
{
    switch (m_setupType) {
    case AN_HUB_UFP2:
        setTMUMode(AN_HUB_DFP1, m_topologyId, m_compliantTopologyId, enable, interval);
        break;
    case AN_DEV_UFP1:
        setTMUMode(AN_DEV_UFP1, kPCIeServicesHostRouter, m_topologyId, enable, interval);
        break;
    default:
        setTMUModeForSetup(m_setupType, m_topologyId, m_compliantTopologyId, enable, interval);
        break;
    }
}

void PCIeServices::tearDownSetup(TearDownPorts ports)
{
    tearDownPCIePath(m_setupType, m_topologyId, m_compliantTopologyId, m_pathAdapters, m_hostHopAdapters, ports);
    m_pathUp = false;
}
