#pragma once
// The connection manager's tests: the HAL on a bench, with what the tests
// look at in the routers' spaces and the log.

#include "HalFixture.h"
#include "benchsim/fabric/FabricSpec.h"
#include "fabricsvc/cm/ConnectionManager.h"
#include "fabricsvc/hal/HALInit.h"

#include <cstdint>
#include <string>
#include <vector>

inline constexpr char const* kHostText = "0 0 0 0 0 0 0";

class CmTest : public HalTest
{
protected:
    ~CmTest() override { ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0; }

    // A bench of its own for each case of a table: the HAL leaves the one before
    // first. With `enumerated` the routers' topology IDs are written (InitOn).
    void Reinstall(BenchBuilder const& builder, bool enumerated = true)
    {
        HALRelease();
        if (enumerated)
            InitOn(builder);
        else
            InitOnUnenumerated(builder);
    }
    std::uint32_t Peek(fabric::Route const& route, fabric::Space space, std::uint8_t adapter, std::uint16_t address)
    {
        const std::optional<std::uint32_t> value = TheFabric().peek(route, space, adapter, address);
        EXPECT_TRUE(value) << route.text() << " adapter " << int(adapter) << " address " << address;
        return value.value_or(0xDEADBEEF);
    }
    std::uint32_t Router(fabric::Route const& route, std::uint16_t address)
    {
        return Peek(route, fabric::Space::Router, 0, address);
    }
    std::uint32_t Adapter(fabric::Route const& route, std::uint8_t adapter, std::uint16_t address)
    {
        return Peek(route, fabric::Space::Adapter, adapter, address);
    }
    // The texts logged since the last ClearLines, in order.
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (LoggedLine const& line : Lines())
            texts.push_back(line.text);
        return texts;
    }
    // The first logged line holding `text`, or null.
    LoggedLine const* Find(std::string const& text) const
    {
        for (LoggedLine const& line : Lines())
            if (line.text.find(text) != std::string::npos)
                return &line;
        return nullptr;
    }
    void Enumerate(char const* route, EUSB4Version version = USB4_VERSION_SAME_AS_ROUTER)
    {
        ConnectionManager::enumerateRouter(route, false, EXERCISER_NO_DELAY, WAIT_FOR_ROUTER_READY, version,
                                           DISABLE_TIME_SYNC);
    }
};
