#pragma once
// What a connection manager does with a router beyond plain register access,
// through control packets on ring 0: run a router operation (data,
// metadata, command with Operation Valid, poll until it clears) and a
// sideband transaction through a port's mailbox (poll until Pending clears),
// letting the bench's manual clock run while it polls.

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>

#include "ControlClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/RouterOperationRegisters.h"
#include "benchsim/fabric/SidebandRegisters.h"
#include "groundwork/Clock.h"

using DataDwords = std::array<std::uint32_t, 16>;

struct OperationResult {
    bool completed = false; // Operation Valid cleared in time
    std::uint32_t command = 0;
    std::uint32_t metadata = 0;
    DataDwords data{};

    std::uint32_t status() const;
    bool notSupported() const;
};

struct SidebandResult {
    bool completed = false; // Pending cleared in time
    std::uint32_t mailbox = 0;
    DataDwords data{};

    bool noResponse() const;
    bool resultCode() const;
    std::uint32_t length() const;
};

struct SidebandRequest {
    std::uint8_t reg = 0;
    std::uint8_t length = 4;
    fabric::regs::SidebandTarget target = fabric::regs::SidebandTarget::Router;
    bool write = false;
    std::uint8_t retimerIndex = 0;
    std::span<const std::uint32_t> data = {}; // a write's data dwords
};

class RouterClient
{
public:
    RouterClient(ControlClient& control, ManualClock& clock) : m_Control(control), m_Clock(clock) {}

    OperationResult operation(const fabric::Route& route, fabric::regs::RouterOpcode opcode, std::uint32_t metadata,
                              std::span<const std::uint32_t> data = {},
                              std::chrono::microseconds patience = std::chrono::milliseconds(10));
    SidebandResult sideband(const fabric::Route& route, std::uint8_t adapter, const SidebandRequest& request,
                            std::chrono::microseconds patience = std::chrono::milliseconds(10));
    // One dword read through the mailbox; 0xDEADBEEF when it was not answered.
    std::uint32_t sidebandDword(const fabric::Route& route, std::uint8_t adapter, std::uint8_t reg,
                                fabric::regs::SidebandTarget target, std::uint8_t retimerIndex = 0);
    // What arrived besides the answers this client asked for.
    std::vector<Answer> take();

private:
    // Reads `address` until `bit` clears, the clock running in small steps.
    bool waitForClear(const fabric::Route& route, fabric::Space space, std::uint8_t adapter, std::uint16_t address,
                      std::uint32_t bit, std::chrono::microseconds patience, std::uint32_t& last);
    DataDwords readBlock(const fabric::Route& route, fabric::Space space, std::uint8_t adapter, std::uint16_t address);

    ControlClient& m_Control;
    ManualClock& m_Clock;
    std::vector<Answer> m_Other;
};

// A bench on a manual clock, with a connection manager's client and the
// router client, as the tests of router operations, the DROM and the
// sideband channel use it.
class RouterBench
{
public:
    RouterBench();
    ~RouterBench();

    // With the fault switched on, when one is named; the links are trained
    // and the routers enumerated.
    void make(BenchBuilder& builder, const char* fault = nullptr);
    // A version 2 host router marked under test, a version 2 device router at its adapter 1.
    void makeHostUnderTest(const char* fault = nullptr);
    // Set Capabilities on the router at `route`: its Status.
    std::uint32_t setCapability(const fabric::Route& route, fabric::regs::RouterCapability capability, bool enable);
    Bench& bench() { return *m_Bench; }
    fabric::Fabric& fabric() { return *m_Fabric; }
    ControlClient& control() { return *m_Control; }
    RouterClient& client() { return *m_Client; }
    ManualClock& clock() { return m_Clock; }
    // Notifications of that event code received since the last look.
    std::vector<Answer> notifications(fabric::EventCode code);

private:
    ManualClock m_Clock;
    ClockOverride m_Installed{m_Clock};
    std::unique_ptr<Bench> m_Bench;
    fabric::Fabric* m_Fabric = nullptr;
    std::unique_ptr<ControlClient> m_Control;
    std::unique_ptr<RouterClient> m_Client;
};
