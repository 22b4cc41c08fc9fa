// The router's TMU takes up a posted time: post time reads 0 again and the
// local time runs on from the post local time; the fault that leaves the
// post time alone beside a conforming router.
#include "LinkBench.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

constexpr std::uint16_t kTmu = model::kRouterTmuCapability;

class TimePosting : public LinkBench
{
protected:
    // Nanoseconds, the fraction dropped.
    std::uint64_t LocalTime(const Route& route)
    {
        const std::vector<Answer> answers = m_Client->read(route, Space::Router, 0, kTmu + TMU_RTR_CS_1, 3);
        EXPECT_EQ(answers.size(), 1u);
        if (answers.size() != 1 || answers[0].data.size() != 3)
            return 0;
        const std::vector<std::uint32_t>& time = answers[0].data;
        return (std::uint64_t(time[2] & TMU_RTR_CS_3_LOCAL_TIME_HIGH_MASK) << 48) | (std::uint64_t(time[1]) << 16) |
               (time[0] >> 16);
    }
    void WriteRouter(const Route& route, std::uint16_t address, std::uint64_t value, std::uint8_t dwords)
    {
        const std::uint32_t data[] = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
        m_Client->write(route, Space::Router, 0, address, std::span(data, dwords));
    }
    std::uint64_t PostTime(const Route& route)
    {
        const std::vector<Answer> answers = m_Client->read(route, Space::Router, 0, kTmu + TMU_RTR_CS_24, 2);
        EXPECT_EQ(answers.size(), 1u);
        return answers.size() == 1 && answers[0].data.size() == 2
                   ? answers[0].data[0] | (std::uint64_t(answers[0].data[1]) << 32)
                   : 0;
    }
};

//   [Host]
//     1 |
//   [Device 1]  plugged in again 5 s after the host powered on
TEST_F(TimePosting, APostedTimeSetsTheLocalTimeAndPostTimeReadsZeroAgain)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "post time not cleared" : "conforming");
        Build(BenchBuilder().host().device(0, 1), faulty ? "router.tmu.post_time_not_cleared" : nullptr);
        m_Clock.advance(5s);
        m_Fabric->unplug(kDevice1);
        m_Fabric->plug(kDevice1);
        m_Clock.advance(model::kLinkTrainingTime);
        m_Client->unlock(kHost, 1);
        m_Client->take(); // the hot plug events
        const std::uint64_t host = LocalTime(kHost);
        ASSERT_GT(host - LocalTime(kDevice1), 1000000000u) << "the device's clock started late";

        WriteRouter(kDevice1, kTmu + TMU_RTR_CS_22, host, 2);
        WriteRouter(kDevice1, kTmu + TMU_RTR_CS_24, 0xFFFFFFFF00000001, 2);
        WriteRouter(kDevice1, kTmu + TMU_RTR_CS_25, 0, 1);
        EXPECT_EQ(PostTime(kDevice1), 1u);
        m_Clock.advance(model::kPostTimeDelay);
        EXPECT_EQ(PostTime(kDevice1), faulty ? 1u : 0u);
        const std::uint64_t hostNow = LocalTime(kHost);
        const std::uint64_t deviceNow = LocalTime(kDevice1);
        const std::uint64_t apart = hostNow > deviceNow ? hostNow - deviceNow : deviceNow - hostNow;
        if (faulty)
            EXPECT_GT(apart, 1000000000u);
        else
            EXPECT_LT(apart, 2000000u) << "the device's time follows the host's";
    }
}

} // namespace
