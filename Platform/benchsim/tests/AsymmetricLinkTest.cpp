// Asymmetric Gen 4 links: both ends' targets, the start bit on one port, the
// transition in progress, the ASYM_LINK notification and the widths each end
// reports afterwards; the refusals, and the two faults beside a conforming link.
#include "LinkBench.h"
#include "benchsim/RegisterFields.h"

namespace {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;
using fields::Make;


class AsymmetricLink : public LinkBench
{
protected:
    //   [Host] version 2
    //     1 |  the link given (Gen 4)
    //   [Device 1] version 2
    void BuildLink(const LinkSpec& link = Gen4(), const char* fault = nullptr)
    {
        Build(BenchBuilder().host().version(2).device(0, 1).version(2).link(link), fault);
    }
    void Target(const Route& route, std::uint32_t asymmetric)
    {
        Write(route, 1, kLaneControlDword, Make(LANE_ADP_CS_1_TARGET_ASYM_MASK, asymmetric),
              LANE_ADP_CS_1_TARGET_ASYM_MASK);
    }
    void Start(const Route& route) { Write(route, 1, kPortControlDword, PORT_CS_19_START_ASYM, PORT_CS_19_START_ASYM); }
    bool Starting(const Route& route) { return (Peek(route, 1, kPortControlDword) & PORT_CS_19_START_ASYM) != 0; }
    bool InProgress(const Route& route) { return (Peek(route, 1, kPortStatusDword) & PORT_CS_18_TIP) != 0; }
    std::uint32_t Width(const Route& route, std::uint8_t adapter)
    {
        return Field(route, adapter, kLaneControlDword, LANE_ADP_CS_1_NEGOTIATED_WIDTH_MASK);
    }
    std::vector<Answer> Notifications()
    {
        std::vector<Answer> found;
        for (Answer& answer : Take(Answer::Kind::Notification))
            if (answer.is(EventCode::ASYM_LINK))
                found.push_back(std::move(answer));
        return found;
    }
    void ExpectWidths(std::uint32_t host, std::uint32_t device)
    {
        for (const std::uint8_t lane : {1, 2}) {
            EXPECT_EQ(Width(kHost, lane), host) << "host adapter " << int(lane);
            EXPECT_EQ(Width(kDevice1, lane), device) << "device adapter " << int(lane);
        }
    }
};

struct TransitionCase {
    const char* name;
    std::uint32_t hostTarget;
    std::uint32_t deviceTarget;
    Route starter;
    std::uint32_t hostWidth;
    std::uint32_t deviceWidth;
};

TEST_F(AsymmetricLink, AStartMovesTheLinkThroughItsTransitionToTheWidthsBothEndsAsked)
{
    const TransitionCase cases[] = {
        {"three lanes out of the host, started on the device", TARGET_ASYM_TX, TARGET_ASYM_RX, kDevice1,
         NEGOTIATED_WIDTH_ASYM_TX, NEGOTIATED_WIDTH_ASYM_RX},
        {"three lanes into the host, started on the host", TARGET_ASYM_RX, TARGET_ASYM_TX, kHost,
         NEGOTIATED_WIDTH_ASYM_RX, NEGOTIATED_WIDTH_ASYM_TX},
    };
    for (const TransitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink();
        ExpectWidths(NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2);
        Target(kHost, c.hostTarget);
        Target(kDevice1, c.deviceTarget);
        EXPECT_EQ(State(kHost, 1), AdapterState::CL0) << "a target alone changes nothing";
        Start(c.starter);
        const Route other = c.starter == kHost ? kDevice1 : kHost;
        EXPECT_TRUE(Starting(c.starter));
        EXPECT_FALSE(Starting(other)) << "the start bit is the starting port's";
        EXPECT_TRUE(InProgress(kHost));
        EXPECT_TRUE(InProgress(kDevice1));
        m_Clock.advance(model::kAsymmetricTransitionTime - 1us);
        EXPECT_TRUE(Notifications().empty());
        ExpectWidths(NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2);

        m_Clock.advance(1us);
        const std::vector<Answer> done = Notifications();
        ASSERT_EQ(done.size(), 1u);
        EXPECT_EQ(done[0].route, c.starter);
        EXPECT_EQ(done[0].notification.eventInfo, 1) << "the starting port's adapter";
        EXPECT_FALSE(Starting(c.starter));
        EXPECT_FALSE(InProgress(kHost));
        ExpectWidths(c.hostWidth, c.deviceWidth);
        EXPECT_EQ(State(kDevice1, 2), AdapterState::CL0);

        Target(kHost, TARGET_ASYM_SYMMETRIC);
        Target(kDevice1, TARGET_ASYM_SYMMETRIC);
        Start(kHost);
        m_Clock.advance(model::kAsymmetricTransitionTime);
        EXPECT_EQ(Notifications().size(), 1u);
        ExpectWidths(NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2);
    }
}

struct RefusalCase {
    const char* name;
    LinkSpec link;
    std::uint32_t hostTarget;
    std::uint32_t deviceTarget;
};

TEST_F(AsymmetricLink, ARouterRefusesATransitionItsLinkCannotMake)
{
    LinkSpec gen3;
    LinkSpec symmetricCable = Gen4();
    symmetricCable.cable.asymmetric = false;
    LinkSpec symmetricPorts = Gen4();
    symmetricPorts.asymmetric = false;
    const RefusalCase cases[] = {
        {"a Gen 3 link", gen3, TARGET_ASYM_TX, TARGET_ASYM_RX},
        {"targets that do not match", Gen4(), TARGET_ASYM_TX, TARGET_ASYM_TX},
        {"one end symmetric", Gen4(), TARGET_ASYM_TX, TARGET_ASYM_SYMMETRIC},
        {"a cable without asymmetric links", symmetricCable, TARGET_ASYM_TX, TARGET_ASYM_RX},
        {"ports without asymmetric widths", symmetricPorts, TARGET_ASYM_TX, TARGET_ASYM_RX},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        BuildLink(c.link);
        const std::uint32_t width = Width(kHost, 1);
        Target(kHost, c.hostTarget);
        Target(kDevice1, c.deviceTarget);
        Start(kHost);
        EXPECT_FALSE(Starting(kHost)) << "the start bit clears at once";
        EXPECT_FALSE(InProgress(kHost));
        m_Clock.advance(1s);
        EXPECT_TRUE(Notifications().empty());
        EXPECT_EQ(Width(kHost, 1), width);
    }
}

struct FaultCase {
    const char* fault;
    std::size_t notifications;
    bool completes;
};

TEST_F(AsymmetricLink, TheFaultsTakeTheNotificationOrTheCompletionAway)
{
    const FaultCase cases[] = {
        {nullptr, 1, true},
        {"router.asymmetric.no_notification", 0, true},
        {"router.asymmetric.transition_stuck", 1, false},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.fault ? c.fault : "conforming");
        BuildLink(Gen4(), c.fault);
        Target(kHost, TARGET_ASYM_RX);
        Target(kDevice1, TARGET_ASYM_TX);
        Start(kHost);
        m_Clock.advance(2s);
        EXPECT_EQ(Notifications().size(), c.notifications);
        EXPECT_EQ(Starting(kHost), !c.completes);
        EXPECT_EQ(InProgress(kDevice1), !c.completes);
        EXPECT_EQ(Width(kHost, 1), c.completes ? NEGOTIATED_WIDTH_ASYM_RX : NEGOTIATED_WIDTH_X2);
    }
}

// Target Link Width (bits 9:4) holds the asymmetric target in its bits 7:6:
// writing the whole field, as a link-mode change below Gen 4 does, clears it.
TEST_F(AsymmetricLink, WritingTheWholeTargetWidthClearsTheAsymmetricTarget)
{
    BuildLink();
    Target(kHost, TARGET_ASYM_TX);
    EXPECT_EQ(Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_TARGET_WIDTH_MASK), TARGET_WIDTH_X1 | 0x4u);
    Write(kHost, 1, kLaneControlDword, Make(LANE_ADP_CS_1_TARGET_WIDTH_MASK, TARGET_WIDTH_X1),
          LANE_ADP_CS_1_TARGET_WIDTH_MASK);
    EXPECT_EQ(Field(kHost, 1, kLaneControlDword, LANE_ADP_CS_1_TARGET_ASYM_MASK), TARGET_ASYM_SYMMETRIC);
    Target(kDevice1, TARGET_ASYM_RX);
    Start(kHost);
    m_Clock.advance(1s);
    EXPECT_TRUE(Notifications().empty()) << "the host's target is symmetric again";
}

struct DefaultRequestCase {
    const char* name;
    std::uint32_t request; // the device's, from its view
    bool portsAsymmetric;
    bool cableAsymmetric;
    std::uint32_t hostWidth;
    std::uint32_t deviceWidth;
};

// A device whose port asks for an asymmetric width at lane initialisation gets it where the host's
// port supports the mirrored width and the cable carries it, and again after a Downstream Port
// Reset (the host's targets back to their defaults, the device powered on).
TEST_F(AsymmetricLink, ALinkTrainsAsymmetricWhereOneEndAsksAndThePartnerSupportsIt)
{
    const DefaultRequestCase cases[] = {
        {"three lanes towards the device", TARGET_ASYM_RX, true, true, NEGOTIATED_WIDTH_ASYM_TX,
         NEGOTIATED_WIDTH_ASYM_RX},
        {"three lanes towards the host", TARGET_ASYM_TX, true, true, NEGOTIATED_WIDTH_ASYM_RX,
         NEGOTIATED_WIDTH_ASYM_TX},
        {"ports without asymmetric widths", TARGET_ASYM_RX, false, true, NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2},
        {"a cable without asymmetric links", TARGET_ASYM_RX, true, false, NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2},
        {"no request", TARGET_ASYM_SYMMETRIC, true, true, NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2},
    };
    for (const DefaultRequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        LinkSpec link = Gen4();
        link.deviceAsymmetricRequest = c.request;
        link.asymmetric = c.portsAsymmetric;
        link.cable.asymmetric = c.cableAsymmetric;
        BuildLink(link);
        ExpectWidths(c.hostWidth, c.deviceWidth);
        EXPECT_TRUE(Notifications().empty()) << "no transition, no ASYM_LINK";
        ResetPort(kHost, 1);
        m_Clock.advance(model::kLinkTrainingTime);
        ExpectWidths(c.hostWidth, c.deviceWidth);
    }
}

TEST_F(AsymmetricLink, ADownstreamPortResetMakesTheLinkSymmetricAgain)
{
    BuildLink();
    Target(kHost, TARGET_ASYM_TX);
    Target(kDevice1, TARGET_ASYM_RX);
    Start(kHost);
    m_Clock.advance(model::kAsymmetricTransitionTime);
    ASSERT_EQ(Width(kHost, 1), NEGOTIATED_WIDTH_ASYM_TX);
    ResetPort(kHost, 1);
    m_Clock.advance(model::kLinkTrainingTime);
    ExpectWidths(NEGOTIATED_WIDTH_X2, NEGOTIATED_WIDTH_X2);
}

} // namespace
