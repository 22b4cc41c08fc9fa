#pragma once
// A fabric bench on a manual clock for the tests of coupled links: built,
// its links trained and its routers enumerated, then driven through control
// packets on ring 0 as a connection manager drives it. Peek reads a register
// as an observer would, without a packet on any link.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ControlClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/AnalyzerTrace.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "groundwork/Clock.h"

class LinkBench : public ::testing::Test
{
protected:
    // The routers of most link benches: the host router and the device on its adapter 1.
    static inline const fabric::Route kHost{};
    static inline const fabric::Route kDevice1{1};
    static fabric::LinkSpec Gen4()
    {
        fabric::LinkSpec link;
        link.generation = 4;
        return link;
    }

    static inline const fabric::Route kDevice2{1, 3};

    // With the fault switched on, when one is named; the links trained and,
    // with `enumerate`, every router enumerated.
    void Build(BenchBuilder& builder, const char* fault = nullptr, bool enumerate = true);
    // [Host] 1 -> [Device 1] 3 -> [Device 2], enumerated, the answers that
    // the hub's forwarding time held back taken.
    void BuildTwoDeep(const char* fault = nullptr, const fabric::RouterSpec& hub = {});
    // Long enough for every link of a bench to train, one below the other.
    void Settle();
    // What an analyzer unit in the link to `link`'s router records from the log place `from` on.
    TraceContent LinkTrace(const fabric::Route& link, std::uint64_t from) const;

    std::uint32_t Peek(const fabric::Route& route, std::uint8_t adapter, std::uint16_t address);
    std::uint32_t Field(const fabric::Route& route, std::uint8_t adapter, std::uint16_t address, std::uint32_t mask);
    fabric::regs::AdapterState State(const fabric::Route& route, std::uint8_t adapter);
    // Through a read request; the test fails without an answer.
    std::uint32_t Read(const fabric::Route& route, std::uint8_t adapter, std::uint16_t address);
    // Read, replace the bits under the mask, write back, as a masked write does.
    void Write(const fabric::Route& route, std::uint8_t adapter, std::uint16_t address, std::uint32_t value,
               std::uint32_t mask);
    // Lane bonding as the connection manager asks for it: both lanes of both
    // ends of [Host] 1 -> [Device 1] target x2, then the host's lane 0 asks to bond.
    void Bond();
    // Target Link Speed of a lane adapter (a set of speed codes).
    void TargetSpeed(const fabric::Route& route, std::uint8_t adapter, std::uint32_t speeds);
    // A Downstream Port Reset on a router's lane 0 adapter: set, 10 ms,
    // cleared; then, the link trained again, the port unlocked and the
    // routers below enumerated, as a connection manager does.
    void ResetPort(const fabric::Route& route, std::uint8_t adapter);
    // What arrived of one kind (the rest is dropped).
    std::vector<Answer> Take(Answer::Kind kind);
    std::size_t Refusals(std::string_view containing);

    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    std::unique_ptr<Bench> m_Bench;
    fabric::Fabric* m_Fabric = nullptr;
    std::unique_ptr<ControlClient> m_Client;
};
