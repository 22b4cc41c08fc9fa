#pragma once
// The fixture of the test services' tests: a real application state, a clock
// that passes every wait at once (the services' fixed waits add up to
// seconds), and benches built with the builder, each drawn above its test.
#include "CapturedAppState.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/xhci/XhciController.h"
#include "groundwork/Clock.h"
#include "hostprobe/services/XhciTestServices.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CXhciDevice;
class CDeviceNode;

class XhciBenchTest : public ::testing::Test {
protected:
    XhciBenchTest();
    ~XhciBenchTest() override;

    // Installs the bench the builder makes; the bench and its controllers
    // live until the test ends or the next install.
    XhciController& Install(const BenchBuilder& builder);
    XhciController& Controller(std::size_t index = 0) const;
    // A facade over the installed bench's controllers: the stack selected.
    CXhciTestServices& Services();
    // Selects and enumerates the first controller (no prompt); the enumeration's result.
    RETURN_CODE EnumerateFirst(EnumType mode = EnumAnyPeripheral);

    // The devices of the current controller's tree, depth first.
    std::vector<CXhciDevice*> TreeDevices() const;
    CXhciDevice* DeviceWithRoute(std::uint8_t rootPort, std::uint32_t routeString) const;
    bool Logged(const std::string& text) const;

    benchtest::CapturedAppState m_State{"HostprobeTests"};
    ManualClock m_Clock;
    ClockOverride m_ClockOverride{m_Clock};
    std::unique_ptr<CXhciTestServices> m_Services;
    std::optional<ScopedBench> m_Bench;
};
