#include "fabrictests/tbt3/TBT3LogicalLayer.h"

#include "fabrictests/tbt3/ComplianceDevices.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabrictests/procedures/SetupEnumeration.h"
#include "fabrictests/procedures/VSEParamClass.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "procedures/internal/LinkFields.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr char kVConnThruRecording[] = "TBT3LogicalLayerVConnThru.rec";
constexpr char kRecording[] = "TBT3LogicalLayer.rec";
// The routers settle after enumeration before the test goes on.
constexpr std::chrono::milliseconds kAfterEnumeration{600};
constexpr linkfields::Field kProductId{0xFFFF0000, 16};
constexpr std::uint16_t kTbt3RouterCs0 = 0;

// The device set-up runs as the hub set-up, the compliance device in the hub's place.
SETUP_TYPE MappedSetup(SETUP_TYPE type) { return type == AN_DEV_UFP1 ? AN_HUB_DFP1 : type; }

const char* RecordingFor(VConnThru vconnThru) { return vconnThru == VCONN_THRU ? kVConnThruRecording : kRecording; }

template <std::size_t N>
bool Listed(const std::array<std::uint16_t, N>& family, unsigned int productId)
{
    return std::find(family.begin(), family.end(), productId) != family.end();
}

} // namespace

CTBT3LogicalLayer::CTBT3LogicalLayer(SETUP_TYPE setupType, CVendorInfoFile* vif, unsigned long componentIndex,
                                     VConnThru vconnThru)
    : Tests(MappedSetup(setupType), vif, componentIndex), m_vconnThru(vconnThru), m_setupType(setupType)
{
    ANALYZER_REC_OPTIONS_FILE = RecordingFor(vconnThru);
}

CTBT3LogicalLayer::~CTBT3LogicalLayer() = default;

void CTBT3LogicalLayer::setVConnThru(VConnThru vconnThru)
{
    m_vconnThru = vconnThru;
    ANALYZER_REC_OPTIONS_FILE = RecordingFor(vconnThru);
}

void CTBT3LogicalLayer::loadRecordingOptions()
{
    m_testAnalyzer.applyRecordingOptions(ANALYZER_FILES_PATH + ANALYZER_REC_OPTIONS_FILE, [] { HALClearAndAckRxRing(); },
                                         ANALYZER_PRIMARY);
}

void EnumerateTbt3Setup(SETUP_TYPE setupType, CSafeString& first, CSafeString& second)
{
    enumerateSetup(setupType, first, second, ENUMERATE_RUT, ENUMERATE_COMPLIANT, false, true, USB4_VERSION_TBT3,
                   DISABLE_TIME_SYNC);
    Clock::sleep_for(kAfterEnumeration);
    HALClearAndAckRxRing();
}

void CTBT3LogicalLayer::enumerateTBT3Test()
{
    CAppState::Log()->Info("");
    CSafeString first;
    CSafeString second;
    EnumerateTbt3Setup(MappedSetup(m_setupType), first, second);
    const bool swapped = m_setupType == AN_DEV_UFP1;
    m_rutTopologyId = swapped ? second : first;
    m_complianceTopologyId = swapped ? first : second;
}

bool CTBT3LogicalLayer::isDravelRouter(unsigned int productId)
{
    return Listed(kUsb4SidebandComplianceDevices, productId);
}

bool CTBT3LogicalLayer::isQuenbyRouter(unsigned int productId)
{
    return Listed(kTbt3SidebandComplianceDevices, productId);
}

unsigned int CTBT3LogicalLayer::complianceProductId() const
{
    return kProductId.get(linkfields::ReadRouter(m_complianceTopologyId.get(), kTbt3RouterCs0));
}

void CTBT3LogicalLayer::initTBT3Test()
{
    resetRUT(MappedSetup(m_setupType), RESET_HOST_PORTS);
    enumerateTBT3Test();
    const unsigned int productId = complianceProductId();
    if (isQuenbyRouter(productId) || isDravelRouter(productId))
        return;
    CAppState::Log()->Warning("Compliance Device with Product ID 0x%04X is not a Known Good TBT3 Compliance Device.",
                              productId);
}

unsigned char CTBT3LogicalLayer::getRUTConnectedPort()
{
    const std::string rut = m_rutTopologyId.get();
    if (isUFPSetupType(m_setupType))
        return static_cast<unsigned char>(
            linkfields::kUpstreamAdapter.get(linkfields::ReadRouter(rut, linkfields::ROUTER_CS_1)));
    return ConnectionManager::getConnectedRouterPort(rut, false, 1, EXERCISER_NO_DELAY, nullptr);
}

void CTBT3LogicalLayer::stopAnalyzerAndRunTBT3SidebandCheck(sv_wrapper testName)
{
    ZelLogger& log = *CAppState::Log();
    const unsigned int productId = complianceProductId();
    if (!isQuenbyRouter(productId)) {
        log.Info("KG TBT3 Compliance Device with Product ID 0x%04X implements USB4 Sideband, skipping Sideband "
                 "Background Check...",
                 productId);
        FlushOutput(true);
        stopAnalyzerAndInitTrace(CSafeString(testName.str().c_str()));
        return;
    }
    log.Info("KG TBT3 Compliance Device with Product ID 0x%04X implements TBT3 Sideband, running Sideband "
             "Background Check...",
             productId);
    FlushOutput(true);
    VSEParamClass params;
    params.Add("testTBT3", 1);
    SetupAdapter::TargetLinkMode mode{SetupAdapter::TARGET_SPEED_GEN3, SetupAdapter::TARGET_WIDTH_X2,
                                      SetupAdapter::TARGET_ASYMMETRIC_SYMMETRIC};
    stopAnalyzerAndRunScript(mode, SetupAdapter::RSFEC_ON, "runSBBackgroundCheck.vse",
                             CSafeString(testName.str().c_str()), RunOnLanes::BothLanes, &params);
}
