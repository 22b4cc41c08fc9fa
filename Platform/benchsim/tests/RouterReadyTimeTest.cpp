// A router's own Router Ready and Configuration Ready times: a bench may make
// a router ready at once (a benchmark's chain) or later than the model's
// default, and both bits still follow their configuring writes.
#include <gtest/gtest.h>

#include "ControlClient.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/FabricSpec.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

// Checks that a router's ready bits turn on exactly at the times its own spec sets, each counted
// from the write that starts it. Enumerating the device starts the Router Ready time, and writing
// Configuration Valid starts the Configuration Ready time. A manual clock moves only when the test
// advances it, which lets the bits be read one microsecond before and right at each limit.
struct ReadyCase {
    const char* name;
    std::chrono::microseconds routerReady;
    std::chrono::microseconds configurationReady;
};

//   [Host]
//     1 |
//   [Device 1]  its own ready times
TEST(RouterReadyTime, RouterReadyAndConfigurationReadyFollowTheRoutersOwnTimes)
{
    const ReadyCase cases[] = {
        {"ready at once", 0us, 0us},
        {"later than the model's", 30ms, 70ms},
    };
    for (const ReadyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        // Installed before the bench is built and, being declared earlier, removed after the bench
        // is gone.
        ClockOverride installed{clock};
        RouterSpec device;
        device.routerReadyTime = c.routerReady;
        device.configurationReadyTime = c.configurationReady;
        std::unique_ptr<Bench> bench = BenchBuilder().host().device(0, 1, device).buildUnique();
        Fabric& fabric = *bench->find<Fabric>();
        ControlClient client(fabric.hostInterface());
        clock.advance(model::kLinkTrainingTime);
        const Route host{};
        const Route device1{1};
        client.enumerate(host);
        // Peeks at the register without a control packet. A peek without a value counts as a clear
        // bit.
        auto bit = [&](std::uint32_t mask) {
            return (fabric.peek(device1, Space::Router, 0, ROUTER_CS_6).value_or(0) & mask) != 0;
        };
        EXPECT_FALSE(bit(ROUTER_CS_6_RR)) << "nothing is ready before the topology ID is valid";
        client.enumerate(device1);
        // For 30ms the bit is still clear at 29.999ms and set 1us later. Zero skips this, as the
        // first step would be negative.
        if (c.routerReady > 0us) {
            clock.advance(c.routerReady - 1us);
            EXPECT_FALSE(bit(ROUTER_CS_6_RR));
            clock.advance(1us);
        }
        EXPECT_TRUE(bit(ROUTER_CS_6_RR));
        EXPECT_FALSE(bit(ROUTER_CS_6_CR)) << "Configuration Ready waits for Configuration Valid";
        ASSERT_TRUE(client.writeDword(device1, Space::Router, 0, ROUTER_CS_5, ROUTER_CS_5_CV));
        if (c.configurationReady > 0us) {
            clock.advance(c.configurationReady - 1us);
            EXPECT_FALSE(bit(ROUTER_CS_6_CR));
            clock.advance(1us);
        }
        EXPECT_TRUE(bit(ROUTER_CS_6_CR));
    }
}

} // namespace
