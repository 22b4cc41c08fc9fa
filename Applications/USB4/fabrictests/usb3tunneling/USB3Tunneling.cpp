#include "fabrictests/usb3tunneling/USB3Tunneling.h"

#include "usb3tunneling/internal/USB3AdapterFields.h"
#include "usb3tunneling/internal/USB3Log.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/vif/VendorInfoFile.h"
#include "fabrictests/procedures/AdapterLists.h"
#include "fabrictests/procedures/TMUModes.h"
#include "fabrictests/procedures/VIFLookups.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <chrono>
#include <exception>
#include <string>

namespace {

constexpr auto kSettleAfterSetup = std::chrono::seconds(1);
constexpr auto kExerciserStep = std::chrono::milliseconds(500);
constexpr std::uint64_t kExerciserStepMs = 500;
constexpr std::uint16_t kRouterCs5 = 5;
constexpr std::uint32_t kUsb3TunnelingOn = 1u << 25;

// The roles of the two links a set-up type tests: the link under test, and the host-to-hub link.
struct RoleRow
{
    SETUP_TYPE type;
    SETUP_ROUTER_ROLE up;
    SETUP_ROUTER_ROLE down;
    SETUP_ROUTER_ROLE hostLinkDown;
    SETUP_ROUTER_ROLE hostLinkUp;
};

constexpr RoleRow kRoles[] = {
    {AN_HOST_DFP1, ROLE_HOST_UUT, ROLE_DEVICE_COMPLIANT, kNoRouterRole, kNoRouterRole},
    {EX_HOST_DFP1, ROLE_HOST_UUT, ROLE_EXERCISER_DOWNSTREAM, kNoRouterRole, kNoRouterRole},
    {AN_HUB_UFP1, ROLE_HOST_COMPLIANT, ROLE_HUB_UUT, kNoRouterRole, kNoRouterRole},
    {AN_HUB_DFP1, ROLE_HUB_UUT, ROLE_DEVICE_COMPLIANT, ROLE_HUB_UUT, ROLE_HOST_COMPLIANT},
    {EX_HUB_DFP1, ROLE_HUB_UUT, ROLE_EXERCISER_DOWNSTREAM, ROLE_HUB_UUT, ROLE_HOST_COMPLIANT},
    {AN_DEV_UFP1, ROLE_HOST_COMPLIANT, ROLE_DEVICE_UUT, kNoRouterRole, kNoRouterRole},
};

// The value a VIF speed field takes: 1 Gen 1 x1, 2 Gen 2 x1, 3 Gen 1 x2, 4 Gen 2 x2.
void ReadSpeed(std::optional<std::uint32_t> value, std::int32_t& gen2, std::int32_t& dualLane)
{
    gen2 = 0;
    dualLane = 0;
    if (!value)
        return;
    gen2 = *value == 2 || *value == 4 ? 1 : 0;
    dualLane = *value == 3 || *value == 4 ? 1 : 0;
}

int GenOf(std::int32_t gen2) { return gen2 == 1 ? 2 : 1; }
int WidthOf(std::int32_t dualLane) { return dualLane != 0 ? 2 : 1; }

// The USB3 Down adapter that sits at the same place in the router's list of USB3 Down adapters
// as its active lane adapter in its list of primary lane adapters; 0xFF when none does.
std::uint8_t findUSB3DownAdapterForActiveLane(Setup& setup, SETUP_ROUTER_ROLE role)
{
    Router& router = setup.getRouter(role);
    const std::vector<std::uint8_t>& active = router.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
    const CSafeString route = router.m_topologyId.ToHALFormatString();
    std::vector<std::uint8_t> lanes;
    std::vector<std::uint8_t> usb3Downs;
    getPrimaryDFPAdapters(setup.m_setupType, route.get(), lanes, false);
    getDFPAdapters(route.get(), usb3Downs, ADAPTER_TYPE_USB3_GEN_X_DOWN, false);
    if (lanes.size() != usb3Downs.size())
        USB3Log().Error("Number of primary DFP lane adapters does not match the number of USB3 down adapters (%u != %u)",
                        static_cast<unsigned>(lanes.size()), static_cast<unsigned>(usb3Downs.size()));
    if (lanes.empty())
        return usb3fields::kNoAdapter;
    const std::uint8_t lane = active.at(0);
    for (std::uint8_t i = 0; i < lanes.size(); ++i)
        if (lanes[i] == lane)
            return usb3Downs.at(i);
    return usb3fields::kNoAdapter;
}

} // namespace

USB3Tunneling::USB3Tunneling(SETUP_TYPE setupType, CVendorInfoFile* vif, std::uint64_t componentIndex,
                             AnalyzerUsageType)
    : Tests(setupType, vif, componentIndex),
      m_nativeUSB3Gen2(0),
      m_nativeUSB3DualLane(0),
      m_tunneledUSB3Gen2(0),
      m_tunneledUSB3DualLane(0),
      m_usb3LaneHopID(0),
      m_usb3DownAdapter(usb3fields::kNoAdapter),
      m_hostUSB3DownAdapter(usb3fields::kNoAdapter)
{
    // A suite that chose no VIF would have the speeds read from nothing.
    if (vif == nullptr)
        throw ZelRunTimeException("No VIF given.", TEST_STATUS_ABORT);
    QueryAndPrintUSB3VIFVars();
}

USB3Tunneling::~USB3Tunneling() = default;

void USB3Tunneling::QueryAndPrintUSB3VIFVars()
{
    const CSafeString label = [this] {
        const std::optional<CVIFField> field = m_vif->GetSingleField("vif:Port_Label", m_vif->GetComponent(m_vifComponentIndex));
        return field ? field->m_value : CSafeString();
    }();
    if (m_vifComponentIndex != ~std::uint64_t{0}) {
        const bool ufp = isUFPSetupType(m_setup.m_setupType);
        const char* side = ufp ? "UFP" : "DFP";
        ReadSpeed(getVIFComponentNumericValue(*m_vif, m_vifComponentIndex, ufp ? "vif:Device_Speed" : "vif:Host_Speed",
                                              TEST_STATUS_FAIL),
                  m_nativeUSB3Gen2, m_nativeUSB3DualLane);
        USB3Log().Info("Information from VIF component (Native USB 3.2):\n\tPort Label = %s\n\t%s Gen %d\n\t%s Link "
                       "Width x%d\n",
                       label.get(), side, GenOf(m_nativeUSB3Gen2), side, WidthOf(m_nativeUSB3DualLane));
    }
    ReadSpeed(getVIFComponentNumericValue(*m_vif, m_vifComponentIndex, "vif:USB4_Max_USB3_Tunneling_Speed",
                                          TEST_STATUS_FAIL),
              m_tunneledUSB3Gen2, m_tunneledUSB3DualLane);
    USB3Log().Info("Information from VIF component (Tunneled USB 3.2):\n\tPort Label = %s\n\tGen %d\n\tLink Width x%d\n",
                   label.get(), GenOf(m_tunneledUSB3Gen2), WidthOf(m_tunneledUSB3DualLane));
}

bool USB3Tunneling::setRolesForTest(AnalyzerUsageType usage)
{
    const SETUP_TYPE type = m_setup.m_setupType;
    if (type == EX_HUB_UFP2 || type == EX_DEV_UFP1)
        return false;
    for (const RoleRow& row : kRoles) {
        if (row.type != type)
            continue;
        m_dfpRole = row.up;
        m_ufpRole = row.down;
        m_secondUfpRole = row.hostLinkDown;
        m_secondDfpRole = row.hostLinkUp;
        return true;
    }
    DoThrow<ZelRunTimeException>("Internal error:  Setup type(%s) not supported.", Setup::SetupTypeString(type, usage));
}

void USB3Tunneling::initTest(AnalyzerUsageType usage)
{
    HALClearAndAckRxRing();
    if (setRolesForTest(usage))
        initRoutersForTest(usage);
}

void USB3Tunneling::initTestOnPreparedSetup()
{
    HALClearAndAckRxRing();
    if (setRolesForTest(USAGE_EXERCISER))
        buildRouters();
}

void USB3Tunneling::initRoutersForTest(AnalyzerUsageType usage)
{
    const SetupAdapter::TargetLinkSpeed speed = getMaxLinkSpeedForTest(TestSpeed::MaxSupported, usage);
    initSetup({speed, SetupAdapter::TARGET_WIDTH_X2, SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC},
              ActiveAdapters::Expected, EnumDeviceRouter::Yes, EnumHostRouter::Yes, WAIT_FOR_ROUTER_READY,
              ExerciserInit::NotDone, static_cast<EUSB4Version>(3), DISABLE_TIME_SYNC);
    FlushOutput(true);
    Clock::sleep_for(kSettleAfterSetup);
    HALClearAndAckRxRing();
    buildRouters();
}

void USB3Tunneling::buildRouters()
{
    const SETUP_TYPE type = m_setup.m_setupType;
    std::vector<SETUP_ROUTER_ROLE> roles{m_dfpRole, m_ufpRole};
    if (type == AN_HUB_DFP1 || type == EX_HUB_DFP1)
        roles.insert(roles.end(), {m_secondDfpRole, m_secondUfpRole, m_dfpRole, m_ufpRole});
    else if (type == AN_HOST_DFP1 || type == EX_HOST_DFP1 || type == AN_HUB_UFP1 || type == AN_DEV_UFP1)
        roles.insert(roles.end(), {m_dfpRole, m_ufpRole});
    else
        DoThrow<ZelRunTimeException>("Internal error - unsupported setup type %s (%d)",
                                     Setup::SetupTypeString(type, USAGE_ANALYZER), static_cast<int>(type));
    for (const SETUP_ROUTER_ROLE role : roles)
        m_usb3Routers.push_back(std::make_unique<USB3TunnelingRouter>(m_setup.getRouter(role)));
    // The set-up's link mode is applied by resetting the link, and the routers below are
    // enumerated again without waiting for Router Ready: they come back with USB3 tunnelling off.
    for (const auto& router : m_usb3Routers) {
        const std::string route(router->m_routeString.get());
        if (router->m_depth > 0 && (linkfields::ReadRouter(route, kRouterCs5) & kUsb3TunnelingOn) == 0)
            ConnectionManager::EnableProtocolTunneling(router->m_routeString.get(),
                                                       ConnectionManager::getUSB4Version(router->m_routeString));
    }

    m_usb3DownAdapter = findUSB3DownAdapterForActiveLane(m_setup, m_dfpRole);
    if (m_usb3DownAdapter == usb3fields::kNoAdapter)
        DoThrow<ZelRunTimeException>("Unable to find USB3 down adapter associated with active lane adapter for RUT");
    if (type == AN_HUB_DFP1 || type == EX_HUB_DFP1) {
        m_hostUSB3DownAdapter = findUSB3DownAdapterForActiveLane(m_setup, m_secondDfpRole);
        if (m_hostUSB3DownAdapter == usb3fields::kNoAdapter)
            DoThrow<ZelRunTimeException>("Unable to find USB3 down adapter associated with active lane adapter for host");
    }
    HALClearAndAckRxRing();
}

bool USB3Tunneling::hasHostLink() const { return m_secondDfpRole != kNoRouterRole && m_secondUfpRole != kNoRouterRole; }

USB3TunnelingRouter* USB3Tunneling::getUSB3Router(SETUP_ROUTER_ROLE role)
{
    for (const auto& router : m_usb3Routers)
        if (router->m_role == role)
            return router.get();
    DoThrow<ZelRunTimeException>("Router %s (%u) role is not found in the setup", Setup::RouterRoleString(role),
                                 static_cast<unsigned>(role));
}

void USB3Tunneling::setTMUMode(bool uniDirectional, std::uint16_t tsPacketInterval)
{
    USB3Log().Info("%s TMU Mode", tsPacketInterval != 0 ? "Enabling" : "Disabling");
    setTMUModeForTunneling(*getUSB3Router(m_ufpRole), *getUSB3Router(m_dfpRole), uniDirectional, tsPacketInterval);
}

bool USB3Tunneling::runExerciserDFPforUSB3Test(const ExerciserFiles& files)
{
    try {
        if (!initAnalyzer(GetAnalyzerUsageType(m_setup.m_setupType)))
            throw ZelRunTimeException(
                "Analyzer initialization failed.  Make sure analyzer is plugged in and software installed.\n",
                TEST_STATUS_ABORT);
        startAnalyzer(EXERCISER_HOST_PATH + files.m_recordingFile);
        FlushOutput(true);
        Clock::sleep_for(kExerciserStep);
        USB3Log().Info("Starting exerciser for USB3 Tunneling Test...\n");
        if (Usb4Helper()->m_AnalyzerVerbose)
            USB3Log().Info("Exerciser script:(%s)...\n", files.m_exerciserFile.get());
        FlushOutput(true);
        const bool started = m_testAnalyzer.startExerciser(EXERCISER_HOST_PATH + files.m_exerciserFile, ANALYZER_PRIMARY);
        HALClearAndAckRxRing();
        if (!started) {
            m_testAnalyzer.stopAnalyzer(ANALYZER_PRIMARY);
            throw ZelRunTimeException("Exerciser failed to start.\n", TEST_STATUS_ABORT);
        }
        const std::uint64_t transition = ConnectionManager::TRANSITION_TO_CL0;
        USB3Log().Info("Waiting %u ms for Exerciser port to become active...", static_cast<unsigned>(transition));
        FlushOutput(true);
        // The setting is unbounded: the steps are counted in as wide a type as it.
        for (std::uint64_t step = 0; transition >= kExerciserStepMs && step < transition / kExerciserStepMs; ++step) {
            HALClearAndAckRxRing();
            Clock::sleep_for(kExerciserStep);
        }
        initTest(USAGE_EXERCISER);
        FlushOutput(true);
        return true;
    } catch (const std::exception& error) {
        USB3Log().Fail("Error: %s", error.what());
        return false;
    }
}
