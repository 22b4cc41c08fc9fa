// The operator's hands on the DP equipment of a fabric:
//   "dp_plug" / "dp_unplug" with "equipment" sink, dongle, monitor or source
//     (a dongle may be "multiFunction"; "monitors" gives how many), on the
//     "adapter" (one number or several, space-separated) of the "router"
//     (its name); without them the first DP OUT adapter of a device router,
//     or the host router's first DP IN adapter for the source;
//   "dp_hpd" with "state" off or on, pulling the sink's HPD low or letting it go;
//   "dp_look", the operator watching the displays: yes when a stream reaches
//     them, each monitor behind an MST link (a rule answering "Judged");
//   "dpcd_dump" with "file" and "format" (hex, txt or csv; by default the
//     file's extension): the DP reference source reads the tunnel-specific
//     DPCD of the DP IN adapter whose tunnel is up and saves it there;
//   "dp_cts" with "why", the outside DP test set running the compliance tests
//     a prompt lists through the tunnel (a rule answering "Judged" marks those
//     it reports failed). The bench does not run DP compliance tests: the test
//     set's verdict is stated, every test passed unless
//     dp_equipment.test_set.reports_failure is on, and "why" says so.
// Each action leaves the equipment as asked whatever it was before.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/DpPort.h"
#include "benchsim/fabric/DpTunnels.h"
#include "benchsim/fabric/DpcdImage.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Router.h"
#include "benchsim/operator/OperatorActions.h"
#include "benchsim/operator/OperatorRule.h"

namespace fabric {

const FaultSwitch kDpTestSetReportsFailure{
    "dp_equipment.test_set.reports_failure",
    "the outside DP test set reports the first test of each list it runs through the tunnel failed (a stated "
    "verdict): the operator marks it, and TD 10.002, 10.003, 10.008, 10.010, 10.011 and 10.015 log \"DP CTS Test "
    "Failed\" and fail 10.1.3.1"};

namespace {

std::string ArgumentOr(const OperatorActionCall& call, const std::string& name, const std::string& otherwise)
{
    const auto found = call.arguments.find(name);
    return found == call.arguments.end() ? otherwise : found->second;
}

unsigned Count(const OperatorActionCall& call, const std::string& name, unsigned otherwise)
{
    const std::string text = ArgumentOr(call, name, "");
    if (text.empty())
        return otherwise;
    try {
        return static_cast<unsigned>(std::stoul(text));
    } catch (const std::exception&) {
        throw OperatorActionError("\"" + name + "\" must be a number, not \"" + text + "\"");
    }
}

// What one action does to a connector.
void Change(DpConnector& connector, const std::string& equipment, bool plug, const OperatorActionCall& call)
{
    if (equipment == "source") {
        connector.sourceAttached = plug;
    } else if (equipment == "sink" || equipment == "dongle") {
        connector.hpdOff = false;
        connector.sink = DpSinkSpec{};
        if (plug) {
            connector.sink.kind = equipment == "sink" ? DpSinkKind::ReferenceSink : DpSinkKind::Dongle;
            connector.sink.multiFunction = ArgumentOr(call, "multiFunction", "false") == "true";
            connector.sink.monitors = Count(call, "monitors", 0);
        }
    } else if (equipment == "monitor") {
        if (connector.sink.kind == DpSinkKind::None)
            throw OperatorActionError("there is no sink or dongle to plug a monitor into");
        const unsigned monitors = connector.sink.monitors;
        connector.sink.monitors = Count(call, "monitors", plug ? monitors + 1 : (monitors > 0 ? monitors - 1 : 0));
    } else {
        throw OperatorActionError("\"equipment\" must be sink, dongle, monitor or source, not \"" + equipment + "\"");
    }
}

} // namespace

void Fabric::lendDpHands(Bench& bench)
{
    OperatorActions& hands = bench.attachment<OperatorActions>();
    if (!hands.owner("dp_plug").empty())
        return;
    for (const bool plug : {true, false})
        hands.add(plug ? "dp_plug" : "dp_unplug", *this, [this, plug](const OperatorActionCall& call) {
            const std::string equipment = ArgumentOr(call, "equipment", "sink");
            changeDpConnectors(call, equipment == "source", [&](DpConnector& connector) {
                Change(connector, equipment, plug, call);
            });
        });
    hands.add("dp_hpd", *this, [this](const OperatorActionCall& call) {
        const std::string state = ArgumentOr(call, "state", "off");
        if (state != "off" && state != "on")
            throw OperatorActionError("\"state\" must be off or on, not \"" + state + "\"");
        changeDpConnectors(call, false, [&](DpConnector& connector) { connector.hpdOff = state == "off"; });
    });
    hands.add("dp_look", *this, [this](const OperatorActionCall& call) {
        if (!call.verdict)
            throw OperatorActionError("looking at the displays answers a yes/no prompt as judged");
        std::lock_guard lock(m_Mutex);
        followTime(Bench::now());
        *call.verdict = m_Dp->streamVisible();
    });
    hands.add("dp_cts", *this, [this](const OperatorActionCall& call) {
        if (!call.marked || !call.items)
            throw OperatorActionError("the DP test set's verdict answers a multiple-selection prompt as judged");
        const std::string why = ArgumentOr(call, "why", "");
        if (why.empty())
            throw OperatorActionError("the DP test set's verdict is stated: the rule must say \"why\"");
        const bool fails = fault(kDpTestSetReportsFailure) && !call.items->empty();
        if (fails)
            call.marked->push_back(call.items->front());
        const std::string verdict = fails ? "\"" + call.items->front() + "\" failed" : "every test passed";
        note("the DP test set reports " + verdict + " (stated: " + why + ")");
    });
    hands.add("dpcd_dump", *this, [this](const OperatorActionCall& call) {
        const std::string file = OperatorPath(ArgumentOr(call, "file", ""));
        if (file.empty())
            throw OperatorActionError("a DPCD dump needs the \"file\" to save it in");
        const std::size_t dot = file.find_last_of('.');
        const std::string format = ArgumentOr(call, "format", dot == std::string::npos ? "" : file.substr(dot + 1));
        std::string text;
        {
            std::lock_guard lock(m_Mutex);
            const Clock::time_point now = Bench::now();
            followTime(now);
            const DpPort* dumped = nullptr;
            for (const DpPort* port : m_Dp->ports())
                if (port->dpIn() && port->readDone())
                    dumped = port;
            if (!dumped)
                throw OperatorActionError("no DP IN adapter has a tunnel whose DPCD the reference source can read");
            try {
                text = DpcdDumpText(TunnelDpcd(*dumped, now), format);
            } catch (const std::invalid_argument& error) {
                throw OperatorActionError(error.what());
            }
        }
        // As a save dialog does, the operator makes the folder the dump goes to.
        std::error_code unmade;
        if (const std::filesystem::path folder = std::filesystem::path(file).parent_path(); !folder.empty())
            std::filesystem::create_directories(folder, unmade);
        std::ofstream out(file, std::ios::trunc);
        if (!(out << text))
            throw OperatorActionError("cannot write the DPCD dump " + file);
    });
}

void Fabric::changeDpConnectors(const OperatorActionCall& call, bool source,
                                const std::function<void(DpConnector&)>& change)
{
    std::lock_guard lock(m_Mutex);
    const Clock::time_point now = Bench::now();
    followTime(now);
    const std::string routerName = ArgumentOr(call, "router", "");
    const Router* router = nullptr;
    for (const auto& candidate : m_Routers) {
        const bool named = !routerName.empty() && candidate->name() == routerName;
        // By default the DP OUT side is on a device router, the source on the host router.
        const bool byDefault = routerName.empty() && (source == candidate->isHost());
        bool hasPort = false;
        for (const auto& adapter : candidate->adapters())
            hasPort = hasPort || (adapter && adapter->dp() && adapter->dp()->dpIn() == source);
        if ((named || byDefault) && hasPort) {
            router = candidate.get();
            break;
        }
    }
    if (!router)
        throw OperatorActionError(std::string("no router") +
                                  (routerName.empty() ? "" : " \"" + routerName + "\"") + " has a DP " +
                                  (source ? "IN" : "OUT") + " adapter");
    std::istringstream numbers(ArgumentOr(call, "adapter", ""));
    std::vector<unsigned> wanted;
    for (unsigned number = 0; numbers >> number;)
        wanted.push_back(number);
    if (wanted.empty())
        for (const auto& adapter : router->adapters())
            if (adapter && adapter->dp() && adapter->dp()->dpIn() == source) {
                wanted.push_back(adapter->number());
                break;
            }
    for (const unsigned number : wanted) {
        Adapter* adapter = router->adapter(number);
        DpPort* port = adapter ? adapter->dp() : nullptr;
        if (!port || port->dpIn() != source)
            throw OperatorActionError(router->name() + " has no DP " + (source ? "IN" : "OUT") + " adapter " +
                                      std::to_string(number));
        DpConnector connector = port->connector();
        change(connector);
        port->setConnector(connector, now);
    }
    m_Dp->advance(now);
}

} // namespace fabric
