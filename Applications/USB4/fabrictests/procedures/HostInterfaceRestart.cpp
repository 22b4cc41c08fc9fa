#include "fabrictests/procedures/HostInterfaceRestart.h"

#include "procedures/internal/LinkFields.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALInit.h"
#include "fabricsvc/hal/HALRings.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/Clock.h"

#include <chrono>

#include <bitset>

using namespace linkfields;

namespace {
constexpr std::uint64_t kExerciserTransitionToCL0 = 15000;
constexpr int kSearchPauseMs = 100;
constexpr char kHostInterfaceRestartHostRoute[] = "0 0 0 0 0 0 0";
// Host interface capabilities: a version below 2.0 has no host router reset.
constexpr Field kHostInterfaceVersion{0x00C00000, 22};
}

unsigned char findCapabilityPointer(const char* route, unsigned char adapter, ECapabilityID id)
{
    const std::string text(route);
    unsigned offset = kFirstCapabilityPointer.get(ReadPort(text, adapter, ADP_CS_1));
    // A list that points back at a capability already read ends the walk.
    std::bitset<256> visited;
    while (offset != 0 && !visited[offset]) {
        visited[offset] = true;
        const std::uint32_t header = ReadPort(text, adapter, static_cast<std::uint16_t>(offset));
        if (kCapabilityId.get(header) == static_cast<std::uint32_t>(id))
            return static_cast<unsigned char>(offset);
        offset = kNextCapability.get(header);
    }
    return 0;
}

void SetExerciserConnectTiming(SETUP_TYPE type)
{
    if (!isExerciserSetupType(type) || ConnectionManager::TRANSITION_TO_CL0 >= kExerciserTransitionToCL0)
        return;
    ConnectionManager::TRANSITION_TO_CL0 = kExerciserTransitionToCL0;
    CAppState::Log()->Info("Using %lums CL0 transition timer for exerciser.",
                           static_cast<unsigned long>(kExerciserTransitionToCL0));
}

void testInit(unsigned short segment)
{
    unsigned int capabilities = 0;
    HALGetHostInterfaceCapabilities(&capabilities);
    if (kHostInterfaceVersion.get(capabilities) == 0) {
        HALResetHostInterface();
    } else {
        ConnectionManager::hostRouterReset(kHostInterfaceRestartHostRoute);
        CAppState::Log()->Info("Sleep 5sec after HRR...");
        Clock::sleep_for(std::chrono::seconds(5));
    }
    HALRelease();
    HALInit(segment);
    HALClearAndAckRxRing();
}

unsigned char getConnectedRouterPortWithTimer(const char* route, bool passive, int timeLimitMs)
{
    ZelLogger& log = *CAppState::Log();
    log.Write(TEST_STATUS_PASS, Verbose, "Getting Connected Router Port: topology=%s, timeout=%dms", route,
              timeLimitMs);
    // The limit counts the pauses only, not the searches.
    for (int spent = 0; timeLimitMs >= 1 && spent < timeLimitMs; spent += kSearchPauseMs) {
        const std::uint8_t port =
            ConnectionManager::getConnectedRouterPort(route, passive, 1, EXERCISER_NO_DELAY, nullptr);
        if (port != ConnectionManager::NO_ADAPTER) {
            log.Info("Connected Router Port Number: %u", static_cast<unsigned>(port));
            return port;
        }
        log.Write(TEST_STATUS_PASS, DiagnosticDebugLogLevel(), "%s(%d): About to sleep for %dms",
                  "getConnectedRouterPortWithTimer", __LINE__, kSearchPauseMs);
        Clock::sleep_for(std::chrono::milliseconds(kSearchPauseMs));
    }
    log.Info("No active ports on %s found. All lane adapters are in the CLd or Disabled state.", route);
    return ConnectionManager::NO_ADAPTER;
}
