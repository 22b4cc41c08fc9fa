// The frame of a time-synchronisation test cycle: its opening (reset, the
// set-up's two-pass enumeration, the routers and ports taking part, admission,
// the initial postings, TMU on every link), its close and the test's last
// clean-up. One table row per set-up type says what differs.
#include "fabrictests/timesync/TimeSync.h"

#include "internal/TimeSyncLog.h"

#include "fabrictests/procedures/HostInterfaceRestart.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/timesync/TimeSyncPort.h"
#include "fabrictests/timesync/TimeSyncRouter.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"

#include <utility>
#include <vector>

namespace {

// Which adapter of the router a port is: its first or second active downstream adapter, or its upstream one.
enum class CyclePortAdapter
{
    Downstream,
    SecondDownstream,
    Upstream,
};

struct CyclePortRow
{
    SETUP_ROUTER_ROLE role;
    TimeSync::PortType type;
    CyclePortAdapter adapter;
};

// When the time source's downstream adapters are reset during the two-pass enumeration.
struct CycleSourceReset
{
    bool afterFirst;
    bool afterComplete;
};

struct CycleVariant
{
    // Named when the variant checks that the time source has the active downstream adapters it
    // takes; the others end in the range error of a checked access.
    const char* name;
    std::vector<SETUP_TYPE> types;
    SETUP_ROUTER_ROLE underTest;
    std::vector<SETUP_ROUTER_ROLE> farRouters;
    SETUP_ROUTER_ROLE source;
    CycleSourceReset reset;
    bool announceHostOnly;
    std::vector<SETUP_ROUTER_ROLE> routers;
    std::vector<CyclePortRow> ports;
    // Device variants check TSNS between the routers and the ports.
    bool checksTSNS;
    std::vector<SETUP_ROUTER_ROLE> versionChecks;
    std::vector<std::pair<SETUP_ROUTER_ROLE, SETUP_ROUTER_ROLE>> postings;
    // What the variant enables: every link uniformly, or (hub variants) the engine's choice with
    // the DFP of the link under test, per set-up type.
    bool enablesUniformly;
    std::vector<std::pair<SETUP_TYPE, TimeSync::PortType>> linkUnderTest;
};

constexpr auto H0 = ROLE_HOST_UUT;
constexpr auto H1 = ROLE_HOST_COMPLIANT;
constexpr auto D2 = ROLE_DEVICE_UUT;
constexpr auto D3 = ROLE_DEVICE_COMPLIANT;
constexpr auto D4 = ROLE_DEVICE_COMPLIANT_2;
constexpr auto U5 = ROLE_HUB_UUT;
constexpr auto kDs = CyclePortAdapter::Downstream;
constexpr auto kDs2 = CyclePortAdapter::SecondDownstream;
constexpr auto kUs = CyclePortAdapter::Upstream;

const std::vector<CycleVariant>& CycleVariants()
{
    static const std::vector<CycleVariant> variants = {
        {"single endpoint", {SD_HOST_DFP_TMU_01}, H0, {D3}, H0, {true, true}, true, {H0, D3},
         {{H0, TimeSync::DFP, kDs}, {D3, TimeSync::UFP, kUs}}, false, {H0, D3}, {{H0, D3}}, true, {}},
        {"multiple endpoint", {SD_HOST_DFP_TMU_05}, H0, {D3, D4}, H0, {true, true}, true, {H0, D3, D4},
         {{H0, TimeSync::DFP, kDs}, {D3, TimeSync::UFP, kUs}, {H0, TimeSync::DFP2, kDs2}, {D4, TimeSync::UFP2, kUs}},
         false, {H0, D3, D4}, {{H0, D3}, {H0, D4}}, true, {}},
        {nullptr, {SD_HUB_UFP_TMU_08, SD_HUB_DFP_TMU_09}, U5, {U5, D3}, H1, {true, true}, true, {H1, U5, D3},
         {{H1, TimeSync::DFP, kDs}, {U5, TimeSync::UFP, kUs}, {U5, TimeSync::DFP2, kDs}, {D3, TimeSync::UFP2, kUs}},
         false, {U5, H1, D3}, {{H1, U5}, {H1, D3}}, false,
         {{SD_HUB_UFP_TMU_08, TimeSync::DFP}, {SD_HUB_DFP_TMU_09, TimeSync::DFP2}}},
        {nullptr, {SD_HUB_UFP_TMU_10, SD_HUB_DFP_TMU_11}, U5, {D3, U5, D4}, H1, {true, false}, false, {H1, D3, U5, D4},
         {{H1, TimeSync::DFP, kDs}, {D3, TimeSync::UFP, kUs}, {D3, TimeSync::DFP2, kDs}, {U5, TimeSync::UFP2, kUs},
          {U5, TimeSync::DFP3, kDs}, {D4, TimeSync::UFP3, kUs}},
         false, {U5, H1, D3, D4}, {{H1, D3}, {H1, U5}, {H1, D4}}, false,
         {{SD_HUB_UFP_TMU_10, TimeSync::DFP2}, {SD_HUB_DFP_TMU_11, TimeSync::DFP3}}},
        {"device 2nd hop", {SD_DEVICE_UFP_TMU_15}, D2, {D2}, H1, {false, true}, true, {H1, D2},
         {{H1, TimeSync::DFP, kDs}, {D2, TimeSync::UFP, kUs}}, true, {D2, H1}, {{H1, D2}}, true, {}},
        {nullptr, {SD_DEVICE_UFP_TMU_16}, D2, {D3, D2}, H1, {true, false}, true, {H1, D3, D2},
         {{H1, TimeSync::DFP, kDs}, {D3, TimeSync::UFP, kUs}, {D3, TimeSync::DFP2, kDs}, {D2, TimeSync::UFP2, kUs}},
         true, {D2, H1, D3}, {{H1, D3}, {H1, D2}}, true, {}},
    };
    return variants;
}

const CycleVariant* VariantOf(SETUP_TYPE type)
{
    for (const CycleVariant& variant : CycleVariants())
        for (const SETUP_TYPE candidate : variant.types)
            if (candidate == type)
                return &variant;
    return nullptr;
}

void SetFarRouters(Setup& setup, const CycleVariant& variant, bool enumerate)
{
    for (const SETUP_ROUTER_ROLE role : variant.farRouters)
        setup.getRouter(role).m_enumerate = enumerate;
}

int EnumerateCycleTopology(Setup& setup)
{
    return setup.enumerateTopology(ActiveAdapters::Expected, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY,
                                   USB4_VERSION_SAME_AS_ROUTER, DISABLE_TIME_SYNC);
}

} // namespace

void TimeSync::addPort(SETUP_ROUTER_ROLE role, PortType type, std::uint8_t adapter)
{
    m_ports.push_back(std::make_unique<TimeSyncPort>(*getTSRouter(role), type, adapter));
}

TimeSyncRouter& TimeSync::addRouter(SETUP_ROUTER_ROLE role)
{
    m_routers.push_back(std::make_unique<TimeSyncRouter>(&m_setup.getRouter(role)));
    return *m_routers.back();
}

TEST_STATUS TimeSync::enumerateForVariant(SETUP_TYPE type)
{
    const CycleVariant* variant = VariantOf(type);
    if (variant == nullptr)
        return 0;
    if (variant->announceHostOnly)
        TmuLog().Info("\nEnumerating Host Router only...\n");
    SetFarRouters(m_setup, *variant, false);
    EnumerateCycleTopology(m_setup);
    Router& source = m_setup.getRouter(variant->source);
    if (variant->reset.afterFirst)
        source.resetDownstreamAdapters();
    TmuLog().Info("\nEnumerating complete setup...\n");
    if (variant->reset.afterComplete)
        source.resetDownstreamAdapters();
    SetFarRouters(m_setup, *variant, true);
    return EnumerateCycleTopology(m_setup);
}

TEST_STATUS TimeSync::initSetup(SETUP_TYPE type)
{
    const CycleVariant* variant = VariantOf(type);
    if (variant == nullptr)
        return 0;
    enumerateForVariant(type);
    for (const SETUP_ROUTER_ROLE role : variant->routers)
        addRouter(role);
    if (variant->checksTSNS)
        if (const TEST_STATUS status = checkTSNS(ROLE_DEVICE_UUT); status != 0)
            return status;
    for (const CyclePortRow& row : variant->ports) {
        Router& router = m_setup.getRouter(row.role);
        std::uint8_t adapter = 0;
        if (row.adapter == kUs) {
            adapter = router.getUpstreamAdapter();
        } else {
            const std::vector<std::uint8_t> active = router.getActiveDownstreamAdapters(EXERCISER_NO_DELAY);
            const std::size_t needed = row.adapter == kDs ? 1 : 2;
            if (variant->name != nullptr && active.size() < needed)
                DoThrow<ZelRunTimeException>(
                    TEST_STATUS_ABORT,
                    "The %s variant needs %u active downstream adapters on the %s router, but it has %u.",
                    variant->name, unsigned(needed), Setup::RouterRoleString(row.role), unsigned(active.size()));
            adapter = active.at(needed - 1);
        }
        addPort(row.role, row.type, adapter);
    }
    m_usb4VersionSupported = true;
    m_versionSkipStatus = TEST_STATUS_ABORT;
    for (const SETUP_ROUTER_ROLE role : variant->versionChecks)
        checkUSB4Version(role, nullptr, true);
    if (!m_usb4VersionSupported)
        return 0;
    const TEST_STATUS configured = applyTestConfiguration();
    if (!m_linkConfigurationSupported)
        return configured;
    clearInterDomainBitsInSetup();
    for (const auto& [source, target] : variant->postings)
        performInitialTimePosting(*getTSRouter(source), *getTSRouter(target));
    m_clxStatesSupported = true;
    m_clxSkipStatus = TEST_STATUS_ABORT;
    if (variant->enablesUniformly) {
        setMode(ENABLE, UNIFORM, nullptr);
    } else {
        for (const auto& [setupType, port] : variant->linkUnderTest)
            if (setupType == type)
                setMode(ENABLE, m_nonUniform, getTSPort(port));
    }
    return configured;
}

TEST_STATUS TimeSync::initTest(std::uint32_t index, std::uint64_t count, TestConfiguration* configuration)
{
    m_testConfiguration = configuration;
    if (configuration != nullptr) {
        TmuLog().Info("\n-------------------------------------------------------------------------------------------");
        TmuLog().Info("  Initializing TimeSync test (%u/%u) with the following configuration:", index + 1,
                      static_cast<unsigned>(count));
        TmuLog().Info("     Link Speed: %s", m_setup.m_names.m_targetLinkSpeedNames[configuration->targetLinkSpeed].get());
        TmuLog().Info("     Link Width: %s", m_setup.m_names.m_targetLinkWidthNames[configuration->targetLinkWidth].get());
        TmuLog().Info("     CLx States: %s", m_names.m_clxStatesNames[configuration->clxStates].get());
        TmuLog().Info("-------------------------------------------------------------------------------------------\n");
    }
    TmuLog().Info("\n----- Start of TMU Test Initialization ------\n\n");
    CUIUpdate::DoUpdate(true);
    m_testInitialized = true;
    if (m_analyzerUsage == USAGE_ANALYZER) {
        initAnalyzer();
        applyRecordingOptions();
    }
    testInit(0);
    resetRUT(m_setup.m_setupType, RESET_HOST_PORTS);
    clearCycleObjects();
    const CycleVariant* variant = VariantOf(m_setup.m_setupType);
    const SETUP_ROUTER_ROLE underTest = variant != nullptr ? variant->underTest : ROLE_HOST_UUT;
    const TEST_STATUS status = initSetup(m_setup.m_setupType);
    if (status == TEST_STATUS_WARNING)
        return status;
    if (status != 0)
        throw ZelRunTimeException("Test initialization failed.", TEST_STATUS_ABORT);
    setMicrosecondDelayWithRead(*getTSRouter(underTest));
    TmuLog().Info("\n----- End of TMU Test Initialization ------\n\n");
    CUIUpdate::DoUpdate(true);

    if (configuration != nullptr && !m_linkConfigurationSupported) {
        TmuLog().Write(m_linkSkipStatus, "\nTest configuration does not support %s %s links. Will skip this test cycle.\n",
                       m_setup.m_names.m_targetLinkSpeedNames[configuration->targetLinkSpeed].get(),
                       m_setup.m_names.m_targetLinkWidthNames[configuration->targetLinkWidth].get());
        return TEST_STATUS_WARNING;
    }
    if (!m_usb4VersionSupported) {
        if (m_requiredUSB4Version != nullptr)
            TmuLog().Write(m_versionSkipStatus,
                           "\nTest requires all USB4 Routers to have USB4 Version %u.%u or higher. Will skip this test "
                           "cycle.\n",
                           unsigned(m_requiredUSB4Version->major), unsigned(m_requiredUSB4Version->minor));
        else
            TmuLog().Write(m_versionSkipStatus, "\nTest requires only USB4 Routers. It is not applicable to have a TBT3 "
                                                "Router in the topology.\n");
        if (m_directionMode == ENHANCED_UNI_DIRECTIONAL)
            m_directionMode = BI_DIRECTIONAL;
        return TEST_STATUS_WARNING;
    }
    if (configuration != nullptr && m_tmuMode == BI_HIFI && configuration->clxStates == CLX_ENABLED) {
        TmuLog().Info("\nSkipping CLx Enabled iteration for V1 HiFi Bi-directional test...");
        return TEST_STATUS_WARNING;
    }
    if (!m_clxStatesSupported) {
        TmuLog().Write(m_clxSkipStatus, "\nCLx states are not supported on the link. Will skip this test cycle.\n");
        return TEST_STATUS_WARNING;
    }
    TmuLog().Info("\n----- Start of TMU Test ------\n\n");
    CUIUpdate::DoUpdate(true);
    if (m_analyzerUsage == USAGE_ANALYZER && m_tmuMode == ENHANCED_UNI_HIFI)
        startAnalyzerCapture();
    return 0;
}

TEST_STATUS TimeSync::finishTest(bool moreCycles)
{
    if (!moreCycles)
        closeAnalyzer();
    setMode(DISABLE, UNIFORM, nullptr);
    m_testInitialized = false;
    TmuLog().Info("\n----- End of TMU Test ------\n\n");
    CUIUpdate::DoUpdate(true);
    return 0;
}

TEST_STATUS TimeSync::cleanUpTest(sv_wrapper traceName)
{
    if (m_analyzerInitialized) {
        stopAnalyzerCapture(CSafeString(traceName));
        closeAnalyzer();
    }
    if (m_testInitialized)
        return setMode(DISABLE, UNIFORM, nullptr);
    return 0;
}

TEST_STATUS TimeSync::configureLinks()
{
    const SETUP_TYPE type = m_setup.m_setupType;
    if (type != SD_HUB_UFP_TMU_08 && type != SD_DEVICE_UFP_TMU_15)
        return 0;
    const TEST_STATUS status = enumerateForVariant(type);
    applyTestConfiguration();
    return status;
}
