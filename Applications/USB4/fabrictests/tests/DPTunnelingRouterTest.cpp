// The DP tunnelling router on a bench router with DP adapters: which DP IN and
// DP OUT adapters it chooses, the DP IN resource it allocates, clearing a
// chosen adapter and the router's DP credits.
//
//   [Host]    route "0 0 0 0 0 0 0"
//     1 |
//   [Device]  DP IN 5 and 6, DP OUT 7 and 8 (a sink on each as the test
//             gives), USB3 up 9
#include "AccessBench.h"
#include "PlugEvents.h"

#include "fabrictests/setup/DPTunnelingRouter.h"

#include "benchsim/fabric/OperationValues.h"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>

namespace {

constexpr std::uint8_t kFirstDpIn = 5;
constexpr std::uint8_t kSecondDpIn = 6;
constexpr std::uint8_t kFirstDpOut = 7;
constexpr std::uint8_t kSecondDpOut = 8;

class DPTunnelingRouters : public AccessBenchTest
{
protected:
    // sinks: the DP OUT adapters with a display attached.
    void Build(std::initializer_list<std::uint8_t> sinks, bool dpIn = true, const char* fault = nullptr)
    {
        BenchBuilder builder;
        if (fault)
            builder.fault(fault);
        builder.host().device(0, 1);
        if (dpIn)
            builder.withDpIn(kFirstDpIn).withDpIn(kSecondDpIn);
        for (const std::uint8_t out : {kFirstDpOut, kSecondDpOut}) {
            if (std::find(sinks.begin(), sinks.end(), out) != sinks.end())
                builder.withDpSink(out);
            else
                builder.withDpOut(out);
        }
        builder.withUsb3(9);
        InitOn(builder);
        Router router(ROLE_DEVICE_COMPLIANT, 1);
        router.m_topologyId = RouteString(kDeviceRoute);
        m_router.emplace(router);
        ClearLog();
    }
    std::size_t Count(const std::string& text) const
    {
        std::size_t count = 0;
        for (const benchtest::CapturedEntry& entry : Entries())
            count += entry.text.find(text) != std::string::npos ? 1 : 0;
        return count;
    }
    void Plug(std::uint8_t adapter, bool unplug = false)
    {
        ASSERT_TRUE(SendPlugEvent(TheFabric(), kDeviceRoute, adapter, unplug));
    }

    std::optional<DPTunnelingRouter> m_router;
};

TEST_F(DPTunnelingRouters, FreeDPInAdaptersAreFoundByTheirResourceInOrder)
{
    Build({});
    EXPECT_EQ(m_router->findAvailableDPAdapter(ADAPTER_TYPE_DP_IN), TEST_STATUS_PASS);
    EXPECT_EQ(m_router->m_availableDPIn, kFirstDpIn);
    EXPECT_TRUE(Logged("Running Query DP Resource operation for 0 0 0 0 0 0 1 adapter 5"));
    EXPECT_TRUE(Logged("DP Resource Allocation finished successfully, Adapter: 5"));
    EXPECT_TRUE(Logged("Found DP IN adapter 5"));
    EXPECT_EQ(m_router->findSecondAvailableDPAdapter(ADAPTER_TYPE_DP_IN), kSecondDpIn);
    EXPECT_EQ(m_router->m_secondAvailableDPIn, kSecondDpIn);
    EXPECT_TRUE(Logged("Found DP IN adapter 6"));
}

// A plugged DP IN adapter's resource is allocated by the availability check
// alone: a second allocation would fail on the router and lose the adapter.
TEST_F(DPTunnelingRouters, APluggedDPInAdaptersResourceIsAllocatedOnce)
{
    Build({});
    Plug(kFirstDpIn);
    EXPECT_EQ(m_router->findAvailableDPAdapter(ADAPTER_TYPE_DP_IN), TEST_STATUS_PASS);
    EXPECT_EQ(m_router->m_availableDPIn, kFirstDpIn);
    EXPECT_EQ(Count("DP Resource Allocation finished successfully, Adapter: 5"), 1u);
    EXPECT_FALSE(Logged("DP Resource Allocation failed"));
    EXPECT_FALSE(Logged("Running Query DP Resource operation"));
}

// A DP OUT adapter qualifies by its plug event or, where none came, by its HPD status.
TEST_F(DPTunnelingRouters, DPOutAdaptersAreChosenByTheirSink)
{
    struct Row
    {
        const char* name;
        std::initializer_list<std::uint8_t> sinks;
        const char* fault;
        std::uint8_t first;
        std::uint8_t second;
    };
    const Row rows[] = {
        {"both sinks", {kFirstDpOut, kSecondDpOut}, nullptr, kFirstDpOut, kSecondDpOut},
        {"a sink on the second", {kSecondDpOut}, nullptr, kSecondDpOut, kSecondDpOut},
        {"a sink on the first", {kFirstDpOut}, nullptr, kFirstDpOut, kFirstDpOut},
        {"both sinks, no plug events", {kFirstDpOut, kSecondDpOut}, "router.dp.no_plug_event", kFirstDpOut, kSecondDpOut},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Build(row.sinks, true, row.fault);
        EXPECT_EQ(m_router->findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT), TEST_STATUS_PASS);
        EXPECT_EQ(m_router->m_availableDPOut, row.first);
        EXPECT_EQ(m_router->findSecondAvailableDPAdapter(ADAPTER_TYPE_DP_OUT), row.second);
        EXPECT_EQ(Logged("HPD status is set to 1b confirmed."), row.fault != nullptr);
    }
}

TEST_F(DPTunnelingRouters, WithoutAUsableAdapterNothingIsFound)
{
    Build({}, false);
    EXPECT_EQ(m_router->findAvailableDPAdapter(ADAPTER_TYPE_DP_IN), TEST_STATUS_FAIL);
    EXPECT_EQ(m_router->findAvailableDPAdapter(ADAPTER_TYPE_DP_OUT), TEST_STATUS_FAIL);
    EXPECT_TRUE(Logged("HPD is 0b for adapter 7"));
    EXPECT_EQ(m_router->m_availableDPIn, 0);
    EXPECT_EQ(m_router->m_availableDPOut, 0);
    EXPECT_EQ(ThrownText([&] { m_router->findSecondAvailableDPAdapter(ADAPTER_TYPE_DP_IN); }),
              "Could not find a DP IN Adapter.");
    EXPECT_EQ(ThrownText([&] { m_router->findSecondAvailableDPAdapter(ADAPTER_TYPE_DP_OUT); }),
              "Could not find a DP OUT Adapter.");
}

TEST_F(DPTunnelingRouters, ClearingForgetsTheAdapterAndFailsWithoutAnUnplug)
{
    struct Row
    {
        const char* name;
        bool unplug;
        TEST_STATUS status;
        const char* line;
    };
    const Row rows[] = {
        {"unplugged", true, TEST_STATUS_PASS, "Unplug event received for adapter 5"},
        {"still plugged", false, TEST_STATUS_FAIL, "No Unplug event received for adapter 5"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Build({});
        Plug(kFirstDpIn);
        ASSERT_EQ(m_router->findAvailableDPAdapter(ADAPTER_TYPE_DP_IN), TEST_STATUS_PASS);
        m_router->m_secondAvailableDPIn = kSecondDpIn;
        if (row.unplug)
            Plug(kFirstDpIn, true);
        EXPECT_EQ(m_router->clearAvailableDPAdapter(kFirstDpIn), row.status);
        EXPECT_TRUE(Logged(row.line));
        EXPECT_EQ(m_router->m_availableDPIn, 0);
        EXPECT_EQ(m_router->m_secondAvailableDPIn, kSecondDpIn);
    }
}

TEST_F(DPTunnelingRouters, ClearingANonDPAdapterThrows)
{
    Build({});
    for (const std::uint8_t adapter : {1, 9})
        EXPECT_EQ(ThrownText([&] { m_router->clearAvailableDPAdapter(adapter); }), "Unable to find DP adapter object.")
            << int(adapter);
}

TEST_F(DPTunnelingRouters, DPCreditsAreTheMinimumAuxAndMainBuffers)
{
    Build({});
    EXPECT_EQ(m_router->getDPCredits(), std::uint32_t(fabric::model::kBaMinDpAux + fabric::model::kBaMinDpMain));
    EXPECT_EQ(m_router->m_baMinDPAux, fabric::model::kBaMinDpAux);
    EXPECT_EQ(m_router->m_baMinDPMain, fabric::model::kBaMinDpMain);
    EXPECT_TRUE(Logged("Router 0 0 0 0 0 0 1 has m_baMinDPMain = 18"));
}

} // namespace
