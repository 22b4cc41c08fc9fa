#include "fabrictests/setup/PortsUnderTest.h"

#include "fabrictests/procedures/OperatorPrompts.h"
#include "procedures/internal/LinkFields.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/capability/ConfigurationSpaceAccess.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALRings.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"
#include "groundwork/FormattedString.h"

#include <chrono>
#include <string>

using namespace linkfields;
using namespace std::chrono_literals;

namespace {

constexpr char kConnectPrompt[] = "Connect the compliance device to the DFP under test on the UUT and press OK.";
constexpr char kDisconnectPrompt[] = "Disconnect the compliance device from the DFP under test on the UUT and press OK.";
constexpr char kNoPortSelected[] = "No port selected.  Aborting...";

// The prompt text indented as the log is; Cancel aborts the test.
void AskOrAbort(const CFormattedString& text)
{
    if (!showPassFailWindow(text, "OK", "Cancel"))
        DoThrow<ZelRunTimeException>(kNoPortSelected);
}

std::uint8_t PortsUnderTestConnectedPort(const CSafeString& route)
{
    return ConnectionManager::getConnectedRouterPort(route.get(), false, 1, EXERCISER_NO_DELAY, nullptr);
}

// Searches until a port shows up or the CL0 transition time has passed; 255 when none did.
std::uint8_t WaitForConnectedPort(const CSafeString& route)
{
    const auto allowed = ConnectionManager::TRANSITION_TO_CL0;
    CAppState::Log()->Info("Allowing %u ms for connected port to enter CL0...", static_cast<unsigned>(allowed));
    FlushOutput(true);
    const Deadline deadline{std::chrono::milliseconds(allowed)};
    for (;;) {
        const std::uint8_t port = PortsUnderTestConnectedPort(route);
        if (port != kNoAdapter || deadline.expired())
            return port;
        // One tick between searches, so that a simulated clock moves on.
        Clock::sleep_for(1ms);
    }
}

} // namespace

CPortUnderTest::CPortUnderTest(sv_wrapper routeText, std::uint8_t port)
    : m_routeText(RouteText(routeText).c_str()), m_port(port)
{
}

CPortUnderTest::CPortUnderTest(sv_wrapper routeText) : m_routeText(RouteText(routeText).c_str()), m_port(kNoAdapter)
{
    m_port = PortsUnderTestConnectedPort(m_routeText);
}

void CPortUnderTest::PromptForPort(EConnectState state, bool acceptNoDevice) const
{
    if (state != eConnect && state != eDisconnect)
        DoThrow<ZelRunTimeException>("Unknown connection request state: %u", static_cast<unsigned>(state));
    ZelLogger& log = *CAppState::Log();
    AskOrAbort(CFormattedString(state == eDisconnect ? kDisconnectPrompt : kConnectPrompt));
    HALClearAndAckRxRing();
    if (state == eDisconnect) {
        for (;;) {
            log.Info("Waiting %u ms...", 1000u);
            FlushOutput(true);
            Clock::sleep_for(1000ms);
            const std::uint8_t port = PortsUnderTestConnectedPort(m_routeText);
            if (port == kNoAdapter || port != m_port)
                return;
            AskOrAbort(CFormattedString(kDisconnectPrompt));
            HALClearAndAckRxRing();
        }
    }
    for (;;) {
        const std::uint8_t port = WaitForConnectedPort(m_routeText);
        if (port == m_port)
            return;
        if (port != kNoAdapter)
            AskOrAbort(CFormattedString("Compliance device is connected to a different port than it was originally connected to. "
                       "Please connect the compliance device to the DFP under test and press OK."));
        else if (acceptNoDevice)
            return;
        else
            AskOrAbort(CFormattedString("No downstream compliance device detected.  Connect the compliance device to the DFP under "
                       "test on the UUT and press OK."));
        HALClearAndAckRxRing();
    }
}

CPortsToTest::CPortsToTest(sv_wrapper routeText, std::uint8_t excludedAdapter)
    : m_portUnderTest(routeText), m_excludedAdapter(excludedAdapter)
{
    MakeDfpList();
}

void CPortsToTest::MakeDfpList()
{
    const std::string route = m_portUnderTest.m_routeText.get();
    ZelLogger& log = *CAppState::Log();
    for (const AdapterType& entry : ReadAdapterTypes(route, false)) {
        if (entry.adapter == m_excludedAdapter)
            continue;
        if (entry.type != kLaneAdapterType) {
            log.Info("Adapter %u: is not a USB4 Lane Adapter.", static_cast<unsigned>(entry.adapter));
            continue;
        }
        if (ConfigurationSpaceAccess::isPrimaryPort(entry.adapter, route.c_str(), EXERCISER_NO_DELAY)) {
            log.Info("Adding Downstream Facing Adapter: %u.", static_cast<unsigned>(entry.adapter));
            m_ports[entry.adapter] = PORT_UNTESTED;
        }
    }
}

bool CPortsToTest::Untested(std::uint8_t adapter) const
{
    const auto found = m_ports.find(adapter);
    return found != m_ports.end() && found->second == PORT_UNTESTED;
}

bool CPortsToTest::Tested(std::uint8_t adapter) const
{
    const auto found = m_ports.find(adapter);
    return found != m_ports.end() && found->second == PORT_TESTED;
}

void CPortsToTest::SetTested(std::uint8_t adapter)
{
    const auto found = m_ports.find(adapter);
    if (found != m_ports.end())
        found->second = PORT_TESTED;
}

bool CPortsToTest::AllTested() const
{
    for (const auto& [adapter, state] : m_ports)
        if (state == PORT_UNTESTED)
            return false;
    return true;
}

CSafeString CPortsToTest::UntestedString() const
{
    std::string text;
    for (const auto& [adapter, state] : m_ports) {
        if (state == PORT_TESTED)
            continue;
        if (!text.empty())
            text += ' ';
        text += std::to_string(adapter);
    }
    return CSafeString(text.c_str());
}

std::uint8_t CPortsToTest::PromptForUntestedPort()
{
    if (AllTested())
        DoThrow<ZelRunTimeException>("Internal Error: no untested ports.");
    HALClearAndAckRxRing();
    AskOrAbort(CFormattedString("Ensure the compliance device is connected to the DFP test under on the UUT and press OK."));
    const CSafeString untested = UntestedString();
    for (;;) {
        HALClearAndAckRxRing();
        const std::uint8_t port = WaitForConnectedPort(m_portUnderTest.m_routeText);
        CFormattedString message;
        const auto found = m_ports.find(port);
        if (port == kNoAdapter) {
            message = CFormattedString(kConnectPrompt);
        } else if (found == m_ports.end() || found->second == 0) {
            message = CFormattedString("Port %u is not tested in this test.  Please connect a compliance device to "
                                       "one of the following ports: [%s].",
                                       static_cast<unsigned>(port), untested);
        } else if (found->second == PORT_TESTED) {
            message = CFormattedString("Port %u has already been tested.  Please connect a compliance device to a port "
                                       "that has not been tested.\n\nUntested ports: [%s].",
                                       static_cast<unsigned>(port), untested);
        } else {
            m_portUnderTest.m_port = port;
            return port;
        }
        AskOrAbort(message);
    }
}
