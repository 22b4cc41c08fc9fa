// How a route string reaches its router: a router whose topology ID is not
// valid takes every request as its own, whatever levels follow, and answers
// only in its router space; down the route a port whose link is down earns
// ERR_CONN, a locked one ERR_LOCK, and a port locks when its link goes down.
// Each fault beside the conforming router.
//
//   [Host]
//     1 |
//   [Device 1]
//     3 |
//   [Device 2]
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "ControlClient.h"
#include "LinkBench.h"
#include "groundwork/Clock.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/EventLog.h"
#include "benchsim/fabric/AdapterRegisters.h"
#include "benchsim/fabric/ControlPacketCodec.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/ModelValues.h"
#include "benchsim/fabric/RouterRegisters.h"

namespace unenumeratedtest {

using namespace fabric;
using namespace regs;
using namespace std::chrono_literals;

const Route kHub{1};
const Route kBelow{1, 3};

class UnenumeratedRouter : public LinkBench
{
protected:
    // Links trained; only the routers listed have a valid topology ID.
    void BuildEnumerating(const std::vector<Route>& enumerated, const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.host().device(0, 1).device(1, 3);
        Build(builder, fault, false);
        for (const Route& route : enumerated)
            m_Client->enumerate(route);
        m_Client->take();
    }
    std::vector<Answer> Ask(const Route& route, Space space, std::uint8_t adapter = 0)
    {
        m_Client->send(EncodeReadRequest(route, ConfigHeader{0, 1, adapter, space, 0}), Pdf::Read);
        return m_Client->take();
    }
    bool Locked(const Route& route, std::uint8_t adapter) { return (Peek(route, adapter, ADP_CS_4) & ADP_CS_4_LOCK) != 0; }
};

struct OwnRequestCase {
    const char* name;
    Route route;
    Space space;
    bool answered;
};

TEST_F(UnenumeratedRouter, TakesEveryRequestAsItsOwnAndAnswersOnlyInItsRouterSpace)
{
    BuildEnumerating({kHost});
    const OwnRequestCase cases[] = {
        {"router space, its own route", kHub, Space::Router, true},
        {"router space, levels following", Route{1, 3}, Space::Router, true},
        {"router space, levels to nowhere", Route{1, 7, 2}, Space::Router, true},
        {"adapter space", kHub, Space::Adapter, false},
        {"path space", Route{1, 3}, Space::Path, false},
        {"counters space", kHub, Space::Counters, false},
    };
    for (const OwnRequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t refusals = Refusals("");
        const std::vector<Answer> answers = Ask(c.route, c.space, 1);
        if (!c.answered) {
            EXPECT_TRUE(answers.empty());
            EXPECT_EQ(Refusals(""), refusals + 1) << "the drop is logged";
            continue;
        }
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, Answer::Kind::ReadResponse);
        EXPECT_EQ(answers[0].route, c.route) << "the response carries the request's route";
        EXPECT_EQ(answers[0].header.adapter, 1) << "the hub's upstream adapter, where the request arrived";
    }
}

TEST_F(UnenumeratedRouter, TheHostRouterDoesTheSameThroughItsHostInterfaceAdapter)
{
    BuildEnumerating({});
    const std::vector<Answer> own = Ask(Route{1, 3}, Space::Router);
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0].route, (Route{1, 3}));
    EXPECT_EQ(own[0].header.adapter, 5) << "the host interface adapter, after the lane adapters";
    EXPECT_TRUE(Ask(kHost, Space::Adapter, 1).empty());
}

TEST_F(UnenumeratedRouter, FaultsAnswerElsewhereOrPassTheRequestOn)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "faulty" : "conforming");
        BuildEnumerating({kHost}, faulty ? "router.control.answers_unenumerated" : nullptr);
        EXPECT_EQ(Ask(kHub, Space::Adapter, 1).size(), faulty ? 1u : 0u);

        BuildEnumerating({kHost}, faulty ? "router.control.unenumerated_forwards" : nullptr);
        const std::vector<Answer> answers = Ask(Route{1, 7}, Space::Router);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].kind, faulty ? Answer::Kind::Notification : Answer::Kind::ReadResponse)
            << "passed on, the request meets the hub's empty adapter 7";
    }
}

TEST_F(UnenumeratedRouter, ADownLinkEarnsErrConnWhateverItsLockAndALockedLiveOneErrLock)
{
    for (const bool faulty : {false, true}) {
        SCOPED_TRACE(faulty ? "lock not set" : "conforming");
        BuildEnumerating({kHost, kHub, kBelow}, faulty ? "router.lock.not_set_on_disconnect" : nullptr);
        EXPECT_FALSE(Locked(kHub, 3));
        m_Fabric->unplug(kBelow);
        m_Client->take();
        EXPECT_EQ(Locked(kHub, 3), !faulty) << "its lane adapters lock as the link goes down";
        EXPECT_EQ(Locked(kHub, 4), !faulty);

        std::vector<Answer> answers = Ask(kBelow, Space::Router);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_TRUE(answers[0].is(EventCode::ERR_CONN));
        EXPECT_EQ(answers[0].notification.eventInfo, 3);

        m_Fabric->plug(kBelow);
        m_Clock.advance(1s);
        m_Client->take();
        answers = Ask(kBelow, Space::Router);
        ASSERT_EQ(answers.size(), 1u);
        if (faulty) {
            EXPECT_EQ(answers[0].kind, Answer::Kind::ReadResponse) << "nothing holds the request back";
        } else {
            EXPECT_TRUE(answers[0].is(EventCode::ERR_LOCK));
            m_Client->unlock(kHub, 3);
            EXPECT_EQ(Ask(kBelow, Space::Router).size(), 1u);
        }
    }
}

} // namespace unenumeratedtest
