#pragma once
// Tests run once for every downstream facing port of the router under test,
// with the operator moving one compliance device from port to port: the DFPs
// with their tested marks, and the router and port under test with the
// prompts that connect or disconnect the device there.
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <map>

enum EPortTestState : std::uint32_t
{
    PORT_TESTED = 1,
    PORT_UNTESTED = 2,
};

enum EConnectState : std::uint32_t
{
    eConnect = 0,
    eDisconnect = 1,
};

class CPortUnderTest
{
public:
    CPortUnderTest(sv_wrapper routeText, std::uint8_t port);
    // The port is the router's first connected port, or 255.
    explicit CPortUnderTest(sv_wrapper routeText);

    // Returns once the link shows the requested state; throws when the
    // operator cancels ("No port selected.  Aborting...").
    void PromptForPort(EConnectState state, bool acceptNoDevice) const;

    CSafeString m_routeText;
    // Lane-0 adapter of the port under test; 255 when none is connected.
    std::uint8_t m_port;
};

class CPortsToTest
{
public:
    // Reads the router's first connected port once, then lists its DFPs.
    CPortsToTest(sv_wrapper routeText, std::uint8_t excludedAdapter);

    // Every lane-0 adapter of the router but the excluded one, untested.
    void MakeDfpList();
    bool Untested(std::uint8_t adapter) const;
    bool Tested(std::uint8_t adapter) const;
    // Ignores an adapter that is not in the list.
    void SetTested(std::uint8_t adapter);
    bool AllTested() const;
    // The adapters not marked tested, ascending, separated by one blank.
    CSafeString UntestedString() const;
    // Asks until the compliance device sits at an untested DFP; returns it.
    std::uint8_t PromptForUntestedPort();

    std::map<std::uint8_t, EPortTestState> m_ports;
    CPortUnderTest m_portUnderTest;
    std::uint8_t m_excludedAdapter;
};
