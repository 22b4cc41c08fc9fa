// The router's TMU takes a posted time when its local time reaches Post Time:
// Post Local Time becomes its local time and Post Time reads 0 again. A Post
// Time already passed is taken at once, one ahead when the local time gets
// there. Each posting fault beside the conforming router.
#include "LinkBench.h"
#include "benchsim/fabric/TmuRegisters.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

constexpr std::uint16_t kTmu = model::kRouterTmuCapability;
constexpr std::uint64_t kPostLocalTime = 0x49AB483A10000; // 15 days

class TimePosting : public LinkBench
{
protected:
    //   [Host]
    //     1 |
    //   [Device 1]  plugged in again 5 s after the host powered on
    void BuildLateDevice(const char* fault)
    {
        Build(BenchBuilder().host().device(0, 1), fault);
        m_Clock.advance(5s);
        m_Fabric->unplug(kDevice1);
        m_Fabric->plug(kDevice1);
        m_Clock.advance(model::kLinkTrainingTime);
        m_Client->unlock(kHost, 1);
        m_Client->take(); // the hot plug events
    }
    // The manual clock stands still between the reads. Resent hot plug events wait for take().
    std::uint32_t ReadDword(const Route& route, std::uint16_t address)
    {
        const std::optional<std::uint32_t> value = m_Client->readDword(route, Space::Router, 0, address);
        EXPECT_TRUE(value.has_value()) << "no answer from " << route.text() << " at " << address;
        return value.value_or(0);
    }
    // Nanoseconds, the fraction dropped.
    std::uint64_t LocalTime(const Route& route)
    {
        const std::uint32_t low = ReadDword(route, kTmu + TMU_RTR_CS_1);
        const std::uint32_t middle = ReadDword(route, kTmu + TMU_RTR_CS_2);
        const std::uint32_t high = ReadDword(route, kTmu + TMU_RTR_CS_3);
        return (std::uint64_t(high & TMU_RTR_CS_3_LOCAL_TIME_HIGH_MASK) << 48) | (std::uint64_t(middle) << 16) |
               (low >> 16);
    }
    void WriteDword(const Route& route, std::uint16_t address, std::uint32_t value)
    {
        EXPECT_TRUE(m_Client->writeDword(route, Space::Router, 0, address, value));
    }
    // Post Local Time, then Post Time as software writes it: its low dword, all ones into its
    // high dword, then its high dword.
    void Post(const Route& route, std::uint64_t postLocalTime, std::uint64_t postTime)
    {
        WriteDword(route, kTmu + TMU_RTR_CS_22, static_cast<std::uint32_t>(postLocalTime));
        WriteDword(route, kTmu + TMU_RTR_CS_22 + 1, static_cast<std::uint32_t>(postLocalTime >> 32));
        WriteDword(route, kTmu + TMU_RTR_CS_24, static_cast<std::uint32_t>(postTime));
        WriteDword(route, kTmu + TMU_RTR_CS_25, 0xFFFFFFFF);
        WriteDword(route, kTmu + TMU_RTR_CS_25, static_cast<std::uint32_t>(postTime >> 32));
    }
    std::uint64_t PostTime(const Route& route)
    {
        const std::uint64_t low = ReadDword(route, kTmu + TMU_RTR_CS_24);
        return low | (std::uint64_t(ReadDword(route, kTmu + TMU_RTR_CS_25)) << 32);
    }
};

struct PostingCase {
    const char* name;
    const char* fault;
    bool taken;              // Post Time reads 0 afterwards
    bool takesPostLocalTime; // the local time runs on from Post Local Time
};

constexpr PostingCase kImmediateCases[] = {
    {"conforming", nullptr, true, true},
    {"post time not cleared", "router.tmu.post_time_not_cleared", false, false},
    {"taken early", "router.tmu.post_taken_early", true, true},
    {"post local time ignored", "router.tmu.post_local_time_ignored", true, false},
};

TEST_F(TimePosting, APostTimeAlreadyPassedIsTakenAtOnce)
{
    for (const PostingCase& row : kImmediateCases) {
        SCOPED_TRACE(row.name);
        BuildLateDevice(row.fault);
        const std::uint64_t host = LocalTime(kHost);
        ASSERT_GT(host - LocalTime(kDevice1), 1000000000u) << "the device's clock started late";
        WriteDword(kDevice1, kTmu + TMU_RTR_CS_24, 1);
        EXPECT_EQ(PostTime(kDevice1), 1u) << "the low dword alone starts no posting";
        Post(kDevice1, host, 1);
        EXPECT_EQ(PostTime(kDevice1), row.taken ? 0u : 1u);
        const std::uint64_t hostNow = LocalTime(kHost);
        const std::uint64_t deviceNow = LocalTime(kDevice1);
        const std::uint64_t apart = hostNow > deviceNow ? hostNow - deviceNow : deviceNow - hostNow;
        if (row.takesPostLocalTime)
            EXPECT_EQ(apart, 0u) << "the device's time follows the host's";
        else
            EXPECT_GT(apart, 1000000000u);
    }
}

struct FutureCase {
    const char* name;
    const char* fault;
    bool takenBeforeItIsDue;
    bool takenWhenDue;
    bool takesPostLocalTime;
};

constexpr FutureCase kFutureCases[] = {
    {"conforming", nullptr, false, true, true},
    {"post time not cleared", "router.tmu.post_time_not_cleared", false, false, false},
    {"taken early", "router.tmu.post_taken_early", true, true, true},
    {"post local time ignored", "router.tmu.post_local_time_ignored", false, true, false},
};

TEST_F(TimePosting, AFuturePostTimeIsTakenWhenTheLocalTimeReachesIt)
{
    for (const FutureCase& row : kFutureCases) {
        SCOPED_TRACE(row.name);
        BuildLateDevice(row.fault);
        const std::uint64_t postTime = LocalTime(kDevice1) + 10000000; // 10 ms ahead
        Post(kDevice1, kPostLocalTime, postTime);
        m_Clock.advance(9ms);
        EXPECT_EQ(PostTime(kDevice1), row.takenBeforeItIsDue ? 0u : postTime);
        m_Clock.advance(2ms);
        EXPECT_EQ(PostTime(kDevice1), row.takenWhenDue ? 0u : postTime);
        const std::uint64_t local = LocalTime(kDevice1);
        if (!row.takesPostLocalTime)
            EXPECT_LT(local, kPostLocalTime);
        else if (row.takenBeforeItIsDue)
            EXPECT_EQ(local, kPostLocalTime + 11000000) << "taken at the write, 11 ms ago";
        else
            EXPECT_EQ(local, kPostLocalTime + 1000000) << "taken when due, 1 ms ago";
    }
}

} // namespace
