// Errors a lane adapter detects on its link, as the exerciser's link actions
// cause them: an ordered set error sets OSE in LANE_ADP_CS_2 of a router that
// reports it and raises ERR_LINK when its enable is set; a header with a
// multi-bit error sets HEC Error, counts in ADP_CS_6 and raises ERR_HEC when
// HEC Error Enable is set, a single-bit one is corrected (each on the
// exerciser's next packet up). Reading the error
// bits clears them; only reported errors have writable enables.
//
//   [Host]
//     1 |  two lanes, bonded where a case says
//   [Device 1]  the router the exerciser plays
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ControlClient.h"
#include "LinkActionDriver.h"
#include "LinkBench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/LaneRegisters.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/LinkRegisterLayout.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/RegisterFields.h"

namespace laneerrortest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

class LaneErrors : public LinkBench
{
protected:
    // The host router reports ordered set errors when `reported`; `fault` (may be null) switched on.
    void BuildReporting(bool reported, const char* fault = nullptr)
    {
        BuildReportingErrors(reported ? LANE_ADP_CS_2_OSE : 0, fault);
    }
    void BuildReportingErrors(std::uint32_t errors, const char* fault)
    {
        RouterSpec host;
        host.laneErrors = errors;
        BenchBuilder builder;
        builder.hostInterface(HostInterfaceConfig{}).hostRouter(host).device(0, 1);
        if (fault != nullptr)
            builder.fault(fault);
        Build(builder);
    }
    void Bond()
    {
        const std::uint32_t x2 = fields::Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X2);
        for (const Route& route : {kHost, kDevice1})
            for (const std::uint8_t adapter : {1, 2})
                Write(route, adapter, kLaneControlDword, x2, LANE_ADP_CS_1_TARGET_WIDTH_MASK);
        Write(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_LB, LANE_ADP_CS_1_LB);
        m_Clock.advance(model::kBondingTime);
        m_Client->take();
    }
    struct ExerciserRead {
        bool answered = false;
        std::size_t errHec = 0;
    };
    // A read of the exerciser's router, with the ERR_HEC notifications that come by the time it is answered.
    ExerciserRead ReadExerciser()
    {
        std::vector<Answer> answers = m_Client->read(kDevice1, Space::Adapter, 1, 0);
        m_Clock.advance(1ms);
        for (Answer& answer : m_Client->take())
            answers.push_back(std::move(answer));
        ExerciserRead seen;
        for (const Answer& answer : answers) {
            seen.answered = seen.answered || answer.kind == Answer::Kind::ReadResponse;
            seen.errHec += answer.is(EventCode::ERR_HEC) ? 1 : 0;
        }
        return seen;
    }
    std::vector<Answer> Notifications(EventCode code)
    {
        std::vector<Answer> found;
        for (Answer& answer : m_Client->take())
            if (answer.is(code))
                found.push_back(std::move(answer));
        return found;
    }
};

TEST_F(LaneErrors, OnlyTheReportedErrorsHaveWritableEnables)
{
    for (const bool reported : {false, true}) {
        SCOPED_TRACE(reported ? "OSE reported" : "none reported");
        BuildReporting(reported);
        Write(kHost, 1, kLaneErrorsDword, LANE_ADP_CS_2_ERRORS_ENABLE_MASK, LANE_ADP_CS_2_ERRORS_ENABLE_MASK);
        EXPECT_EQ(Peek(kHost, 1, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_ENABLE_MASK,
                  reported ? LANE_ADP_CS_2_OSE << LANE_ADP_CS_2_ENABLE_SHIFT : 0u);
    }
}

TEST_F(LaneErrors, AnOrderedSetErrorIsRecordedAndRaisesErrLinkOnlyWhenEnabled)
{
    struct {
        const char* name;
        bool reported;
        bool enabled;
        std::uint8_t lane;
        bool bonded;
        // The adapter that records it: each lane its own, the port's lane 0 adapter once they are bonded.
        std::uint8_t adapter;
        // An uncorrectable SCR error is an ordered set error to the receiver.
        const char* action = "OrderedSetError";
    } cases[] = {
        {"not reported", false, true, 0, false, 1},
        {"reported, not enabled", true, false, 0, false, 1},
        {"reported and enabled", true, true, 0, false, 1},
        {"on lane 1", true, true, 1, false, 2},
        {"on lane 1 of a bonded link", true, true, 1, true, 1},
        {"an SCR error", true, true, 0, false, 1, "ScrError"},
        {"an SCR error on lane 1 of a bonded link", true, true, 1, true, 1, "ScrError"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildReporting(c.reported);
        if (c.bonded)
            Bond();
        if (c.enabled)
            Write(kHost, c.adapter, kLaneErrorsDword, LANE_ADP_CS_2_OSE << LANE_ADP_CS_2_ENABLE_SHIFT,
                  LANE_ADP_CS_2_ERRORS_ENABLE_MASK);
        ApplyLinkAction(*m_Fabric, kDevice1, std::string(c.action) + (c.lane == 0 ? " Lane 0" : " Lane 1"));
        const std::vector<Answer> raised = Notifications(EventCode::ERR_LINK);
        ASSERT_EQ(raised.size(), c.reported && c.enabled ? 1u : 0u);
        if (!raised.empty()) {
            EXPECT_EQ(raised[0].route, kHost);
            EXPECT_EQ(raised[0].notification.eventInfo, c.adapter);
        }
        EXPECT_EQ(Read(kHost, c.adapter, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK,
                  c.reported ? LANE_ADP_CS_2_OSE : 0u);
        EXPECT_EQ(Read(kHost, c.adapter, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK, 0u) << "reading cleared it";
    }
}

// Each lane error fault beside the conforming router: which adapters take the OSE enable, whether
// an ordered set error is recorded, and whether ERR_LINK follows with the enable at 0 and at 1.
TEST_F(LaneErrors, EachLaneErrorFaultBreaksItsOwnBehaviour)
{
    struct {
        const char* fault;
        bool firstPortEnables;
        bool secondPortEnables;
        bool recorded;
        bool errLinkDisabled;
        bool errLinkEnabled;
    } cases[] = {
        {nullptr, true, true, true, false, true},
        {"router.lane.ose_not_recorded", true, true, false, false, true},
        {"router.lane.ose_enable_ignored", false, false, true, false, false},
        {"router.lane.enable_differs", true, false, true, false, true},
        {"router.lane.err_link_ignores_enable", true, true, true, true, true},
        {"router.lane.err_link_missing", true, true, true, false, false},
    };
    const std::uint32_t oseEnable = LANE_ADP_CS_2_OSE << LANE_ADP_CS_2_ENABLE_SHIFT;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault != nullptr ? c.fault : "conforming");
        BuildReporting(true, c.fault);
        for (const std::uint8_t adapter : {1, 2, 3, 4}) {
            Write(kHost, adapter, kLaneErrorsDword, oseEnable, LANE_ADP_CS_2_ERRORS_ENABLE_MASK);
            EXPECT_EQ((Peek(kHost, adapter, kLaneErrorsDword) & oseEnable) != 0,
                      adapter <= 2 ? c.firstPortEnables : c.secondPortEnables)
                << "adapter " << int(adapter);
        }
        // A fresh bench for each: an unacknowledged ERR_LINK would hold back the next.
        for (const bool enabled : {false, true}) {
            BuildReporting(true, c.fault);
            Write(kHost, 1, kLaneErrorsDword, enabled ? oseEnable : 0, LANE_ADP_CS_2_ERRORS_ENABLE_MASK);
            ApplyLinkAction(*m_Fabric, kDevice1, "OrderedSetError Lane 0");
            EXPECT_EQ(Notifications(EventCode::ERR_LINK).size(),
                      (enabled ? c.errLinkEnabled : c.errLinkDisabled) ? 1u : 0u)
                << (enabled ? "enabled" : "disabled");
            EXPECT_EQ(Read(kHost, 1, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK,
                      c.recorded ? LANE_ADP_CS_2_OSE : 0u);
        }
    }
}

// A lane that times out on its way to CL0 is a Timeout Error of that lane's own adapter on an
// unbonded link; the TE fault loses the bit but not the notification.
TEST_F(LaneErrors, ALaneTimeoutIsATimeoutErrorOfItsLane)
{
    const std::uint32_t teEnable = LANE_ADP_CS_2_TE << LANE_ADP_CS_2_ENABLE_SHIFT;
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane.te_not_recorded"}) {
        SCOPED_TRACE(fault != nullptr ? fault : "conforming");
        BuildReportingErrors(LANE_ADP_CS_2_TE, fault);
        Write(kHost, 2, kLaneErrorsDword, teEnable, LANE_ADP_CS_2_ERRORS_ENABLE_MASK);
        ApplyLinkAction(*m_Fabric, kDevice1, "LaneTimeout Lane 1");
        const std::vector<Answer> raised = Notifications(EventCode::ERR_LINK);
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].notification.eventInfo, 2u);
        EXPECT_EQ(Read(kHost, 2, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK,
                  fault == nullptr ? LANE_ADP_CS_2_TE : 0u);
        EXPECT_EQ(Read(kHost, 1, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK, 0u) << "lane 0 saw nothing";
    }
}

// Correctable RS-FEC errors are corrected silently; the fault reports them as decoder errors.
TEST_F(LaneErrors, CorrectableRsFecErrorsAreNotReported)
{
    for (const char* fault : {static_cast<const char*>(nullptr), "router.lane.rsfec_correctable_reported"}) {
        SCOPED_TRACE(fault != nullptr ? fault : "conforming");
        BuildReportingErrors(LANE_ADP_CS_2_RDE, fault);
        ApplyLinkAction(*m_Fabric, kDevice1, "RsFecErrors Lane 0");
        EXPECT_EQ(Read(kHost, 1, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK,
                  fault == nullptr ? 0u : LANE_ADP_CS_2_RDE);
    }
}

// The exerciser router's next packet up carries the damaged header: the read response here.
TEST_F(LaneErrors, ADamagedHeaderRidesOnTheExercisersNextPacket)
{
    struct Case {
        const char* fault;
        bool enabled;
        // After the single-bit error, then after the multi-bit one.
        bool singleAnswered;
        std::uint32_t singleCount;
        std::size_t singleErrHec;
        std::uint32_t multiCount;
        std::size_t multiErrHec;
    };
    const Case cases[] = {
        {nullptr, false, true, 0, 0, 1, 0},
        {nullptr, true, true, 0, 0, 1, 1},
        {"router.hec.single_bit_not_corrected", true, false, 1, 1, 2, 1},
        {"router.hec.error_not_counted", true, true, 0, 0, 0, 1},
        {"router.hec.notification_ignores_enable", false, true, 0, 0, 1, 1},
        {"router.hec.notification_missing", true, true, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault != nullptr ? c.fault : "conforming") + (c.enabled ? ", enabled" : ""));
        BuildReporting(true, c.fault);
        if (c.enabled)
            Write(kHost, 1, ADP_CS_5, ADP_CS_5_HEE, ADP_CS_5_HEE);
        ApplyLinkAction(*m_Fabric, kDevice1, "HecError Single");
        EXPECT_EQ(Peek(kHost, 1, ADP_CS_6), 0u) << "nothing crossed yet";
        const ExerciserRead single = ReadExerciser();
        EXPECT_EQ(single.answered, c.singleAnswered);
        EXPECT_EQ(single.errHec, c.singleErrHec);
        EXPECT_EQ(Peek(kHost, 1, ADP_CS_6), c.singleCount);
        EXPECT_EQ(Read(kHost, 1, ADP_CS_3) & ADP_CS_3_HEC_ERROR, c.singleAnswered ? 0u : ADP_CS_3_HEC_ERROR);

        ApplyLinkAction(*m_Fabric, kDevice1, "HecError Multi");
        const ExerciserRead multi = ReadExerciser();
        EXPECT_FALSE(multi.answered) << "dropped";
        EXPECT_EQ(multi.errHec, c.multiErrHec);
        EXPECT_TRUE(ReadExerciser().answered) << "only one packet damaged";
        EXPECT_EQ(Peek(kHost, 1, ADP_CS_6), c.multiCount);
        EXPECT_EQ(Read(kHost, 1, ADP_CS_3) & ADP_CS_3_HEC_ERROR, ADP_CS_3_HEC_ERROR);
        EXPECT_EQ(Read(kHost, 1, ADP_CS_3) & ADP_CS_3_HEC_ERROR, 0u) << "reading cleared it";
    }
}

// Credit grant records and credit sync packets alike: corrected single-bit errors leave ADP_CS_8,
// each uncorrectable one counts there.
TEST_F(LaneErrors, UncorrectableEccErrorsCountInTheReceivingPortsAdapter)
{
    const struct {
        const char* fault;
        std::uint32_t afterSingle;
        std::uint32_t afterMulti;
    } cases[] = {
        {nullptr, 0, 10},
        {"router.ecc.corrected_error_counted", 3, 13},
        {"router.ecc.uncorrectable_not_counted", 0, 0},
        {"router.ecc.uncorrectable_counted_twice", 0, 20},
    };
    for (const char* action : {"GrantEccError", "SyncEccError"})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(action) + ", " + (c.fault != nullptr ? c.fault : "conforming"));
            BuildReporting(true, c.fault);
            ApplyLinkAction(*m_Fabric, kDevice1, std::string(action) + " Single Count 3");
            EXPECT_EQ(Read(kHost, 1, ADP_CS_8), c.afterSingle);
            ApplyLinkAction(*m_Fabric, kDevice1, std::string(action) + " Multi Count 10");
            EXPECT_EQ(Read(kHost, 1, ADP_CS_8), c.afterMulti);
            EXPECT_EQ(Read(kDevice1, 1, ADP_CS_8), 0u) << "the exerciser's own adapter counts nothing";
        }
}

// A skew the receiver deskews is no error; the fault reports it as a De-skew Buffer Error of
// the port's lane 0 adapter once the lanes are joined, at once or when they bond later. The
// skew stands until the program stops; unjoined lanes have nothing to deskew.
TEST_F(LaneErrors, ASkewWithinWhatTheReceiverDeskewsIsNoError)
{
    const struct {
        const char* fault;
        bool bondedBefore;
        bool bondedAfter;
        std::uint32_t recorded;
    } cases[] = {
        {nullptr, true, false, 0},
        {nullptr, false, true, 0},
        {"router.lane.deskew_error_reported", true, false, LANE_ADP_CS_2_DBE},
        {"router.lane.deskew_error_reported", false, true, LANE_ADP_CS_2_DBE},
        {"router.lane.deskew_error_reported", false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault != nullptr ? c.fault : "conforming") + (c.bondedBefore ? ", bonded" : "") +
                     (c.bondedAfter ? ", bonded after" : ""));
        BuildReportingErrors(LANE_ADP_CS_2_DBE, c.fault);
        if (c.bondedBefore)
            Bond();
        ApplyLinkAction(*m_Fabric, kDevice1, "Skew Lane 1");
        if (c.bondedAfter)
            Bond();
        EXPECT_EQ(Read(kHost, 1, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK, c.recorded);
        EXPECT_EQ(Read(kHost, 2, kLaneErrorsDword) & LANE_ADP_CS_2_ERRORS_MASK, 0u);
    }
}

TEST_F(LaneErrors, ActionsWithBadArgumentsAreRefused)
{
    const struct {
        const char* action;
        std::vector<std::string_view> words;
    } cases[] = {
        {"OrderedSetError", {"Lane", "2"}},
        {"OrderedSetError", {}},
        {"HecError", {"Double"}},
        {"HecError", {"Single", "Multi"}},
        {"GrantEccError", {"Single"}},
        {"SyncEccError", {"Multi", "Count", "0"}},
        {"SyncEccError", {"Double", "Count", "1"}},
        {"SendHotPlug", {"Adapter", "64", "Plug"}},
        {"SendHotPlug", {"Adapter", "3", "Sideways"}},
        {"SendHotPlug", {"Adapter", "3", "Plug", "GoodCrc"}},
        {"SendNotification", {"ERR_NOTHING"}},
        {"Skew", {"Lane"}},
        {"ClxRequest", {"CL3"}},
        {"ClxRequest", {}},
        {"CreditError", {"HopID", "8"}},
        {"CreditError", {"HopID", "0", "Count", "1"}},
        {"CreditError", {"HopID", "8", "Count", "65"}},
        {"CreditError", {"Count", "2", "HopID", "8"}},
        {"CmRead", {"Adapter", "64", "Dword", "0"}},
        {"CmRead", {"Router", "Dword"}},
        {"CmRead", {"Router", "Dword", "0", "HecError", "Double"}},
        {"CmRead", {"Router", "Dword", "0", "ReservedBits", "ReservedBits"}},
        {"CmWrite", {"Router", "Dword", "4"}},
        {"CmWrite", {"Router", "Dword", "4", "Value", "0xZZ"}},
        {"CmEnumerate", {"Now"}},
        {"CmGrantEccError", {"Single"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        const LinkActionKind* kind = LinkActionKind::Find(c.action);
        ASSERT_NE(kind, nullptr);
        std::vector<std::int64_t> arguments;
        EXPECT_NE(kind->read(c.words, arguments), "");
    }
}

} // namespace laneerrortest
