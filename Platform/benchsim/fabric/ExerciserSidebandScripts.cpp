// The verification scripts of the tests in which the exerciser sends its own sideband
// transactions (ExerciserSideband.cpp), judged from the transactions its end of the link sent (the
// end across from the port under test) and the answers to them, each of its actions a stretch:
// - "TD.4.028.AT.vse", "TD.4.028.RT.vse": the port under test takes the write whose data holds
//   "DLEParam" bytes of FEh with the DLE before each stripped (its answer reports the bytes
//   written), and its read answer gives the data back (each FEh sent again with its DLE);
// - "TD.4.029.vse", "TD.4.030 AT.vse", "TD.4.030 RT.vse": it drops a transaction whose CRC does
//   not match, without answering, and answers the same transaction whole;
// - "TD.4.052.vse": likewise for a transaction with a reserved value in a defined field.
// AT scripts look at AT transactions (to the link partner), RT scripts at RT transactions;
// "TestPacketTypeParam" (0 AT, 1 RT) says which where one script serves both. A trace without
// the exerciser's transactions (its programs on UFP set-ups hold none) is left to the verdict
// the bench file states.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "benchsim/analyzer/VerificationScripts.h"
#include "benchsim/fabric/SidebandRegisters.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace fabric {
namespace {

// The requirements the DLE scripts name: the receiver strips the DLE before a data symbol FEh;
// the transmitter of a response puts one before each.
constexpr const char* kDleStripped = "4_1_1_2_4_4";
constexpr const char* kDleInserted = "4_1_1_2_4_3";
constexpr std::uint8_t kFeh = 0xFE;

struct SidebandExchange {
    SidebandRecord request;
    std::optional<SidebandRecord> response;
    std::string requestText;
    std::string responseText;
};

// The exerciser's transactions and the answers each got, each stretch from a request `starts` takes
// on: the exerciser's end is the one across from the port under test (by the test direction; without
// it, the end of the first request).
template <typename Starts>
std::vector<std::vector<SidebandExchange>> ExerciserExchanges(const TraceContent& trace, const ScriptVariables& variables,
                                                              Starts starts)
{
    std::vector<std::vector<SidebandExchange>> stretches;
    PacketDirection exerciser = PacketDirection::None;
    if (const std::optional<int> direction = TestDirection(variables))
        exerciser = *direction == kTestDirectionUpstreamFacing ? PacketDirection::Downstream : PacketDirection::Upstream;
    bool lastWasExerciser = false;
    for (const BenchEvent& event : trace.events) {
        const std::optional<SidebandRecord> record = SidebandRecordOf(event);
        if (!record)
            continue;
        if (record->kind == SidebandRecord::Kind::Request) {
            if (exerciser == PacketDirection::None)
                exerciser = event.direction;
            lastWasExerciser = event.direction == exerciser;
            if (!lastWasExerciser)
                continue;
            if (starts(*record) || stretches.empty())
                stretches.emplace_back();
            stretches.back().push_back({*record, std::nullopt, event.text, {}});
        } else if (lastWasExerciser && event.direction != exerciser && !stretches.back().back().response) {
            stretches.back().back().response = *record;
            stretches.back().back().responseText = event.text;
        }
    }
    return stretches;
}

// Which transactions a script looks at.
enum class PacketType { Either, AT, RT, FromParameter };

bool TypeIs(const SidebandRecord& request, bool rt)
{
    return request.target ==
           static_cast<std::uint8_t>(rt ? regs::SidebandTarget::Retimer : regs::SidebandTarget::LinkPartner);
}

// What is wrong with the type of the exerciser's transaction, or empty.
std::string TypeProblem(const SidebandRecord& request, PacketType type, const ScriptVariables& variables)
{
    std::optional<bool> rt;
    if (type == PacketType::AT || type == PacketType::RT)
        rt = type == PacketType::RT;
    else if (type == PacketType::FromParameter)
        if (const std::optional<long long> value = NumericVariable(variables, "TestPacketTypeParam"))
            rt = *value != 0;
    if (!rt || TypeIs(request, *rt))
        return {};
    return std::string("The exerciser sent ") + (*rt ? "an AT" : "an RT") + " transaction where the script judges " +
           (*rt ? "RT" : "AT") + " transactions.\n";
}

struct SidebandFindings {
    unsigned failures = 0;
    std::string text;
    std::string requirement;

    void fail(const std::string& why, const char* broken = nullptr)
    {
        ++failures;
        text += why;
        if (requirement.empty() && broken != nullptr)
            requirement = broken;
    }
    ScriptVerdict verdict(const std::string& passed) const
    {
        return failures == 0 ? ScriptVerdict{true, 0, passed} : ScriptVerdict{false, failures, text, requirement};
    }
};

std::optional<ScriptVerdict> JudgeDle(const TraceContent& trace, const ScriptVariables& variables, PacketType type)
{
    // Each of its writes, with the read of it back.
    const std::vector<std::vector<SidebandExchange>> stretches =
        ExerciserExchanges(trace, variables, [](const SidebandRecord& request) { return request.write; });
    if (stretches.empty())
        return std::nullopt;
    const std::optional<long long> count = NumericVariable(variables, "DLEParam");
    SidebandFindings findings;
    for (const std::vector<SidebandExchange>& stretch : stretches) {
        if (stretch.size() != 2 || !stretch[0].request.write || stretch[1].request.write) {
            findings.fail("The exerciser did not send a write and a read of FEh bytes.\n");
            continue;
        }
        const SidebandExchange& write = stretch[0];
        const SidebandExchange& read = stretch[1];
        const std::vector<std::uint8_t>& sent = write.request.data;
        const auto fehs = static_cast<std::size_t>(std::count(sent.begin(), sent.end(), kFeh));
        if (count && fehs != static_cast<std::size_t>(*count)) {
            findings.fail("The exerciser's write carries " + std::to_string(fehs) + " bytes of FEh, not " +
                          std::to_string(*count) + ".\n");
            continue;
        }
        if (const std::string problem = TypeProblem(write.request, type, variables); !problem.empty()) {
            findings.fail(problem);
            continue;
        }
        const std::string bytes =
            "the " + std::to_string(sent.size()) + " bytes written (" + std::to_string(fehs) + " of them FEh";
        if (!write.response)
            findings.fail("The port under test did not answer the write of " + bytes + "): " + write.requestText + ".\n",
                          kDleStripped);
        else if (write.response->failed || write.response->length != sent.size())
            findings.fail("The port under test did not take " + bytes + ", each after its DLE): " +
                              write.responseText + ".\n",
                          kDleStripped);
        if (!read.response)
            findings.fail("The port under test did not answer the read of " + bytes + "): " + read.requestText + ".\n",
                          kDleInserted);
        else if (read.response->data != sent)
            findings.fail("The port under test's read answer does not give back " + bytes + "): " +
                              read.responseText + ".\n",
                          kDleInserted);
    }
    return findings.verdict("The port under test took and gave back every FEh byte of the exerciser's " +
                            std::to_string(stretches.size()) + " transaction pairs.");
}

std::optional<ScriptVerdict> JudgeDefective(const TraceContent& trace, const ScriptVariables& variables,
                                            PacketType type, SidebandRecord::Defect defect)
{
    // Each of its damaged transactions, with the same one whole.
    const std::vector<std::vector<SidebandExchange>> stretches = ExerciserExchanges(
        trace, variables, [](const SidebandRecord& request) { return request.defect != SidebandRecord::Defect::None; });
    if (stretches.empty())
        return std::nullopt;
    const std::string what = DefectText(defect).substr(2);
    SidebandFindings findings;
    for (const std::vector<SidebandExchange>& stretch : stretches) {
        const bool shaped = stretch.size() == 2 && stretch[0].request.defect == defect &&
                            stretch[1].request.defect == SidebandRecord::Defect::None;
        if (!shaped) {
            findings.fail("The exerciser did not send a transaction (" + what + ") followed by the same one whole.\n");
            continue;
        }
        if (const std::string problem = TypeProblem(stretch[0].request, type, variables); !problem.empty()) {
            findings.fail(problem);
            continue;
        }
        if (stretch[0].response)
            findings.fail("The port under test answered the exerciser's sideband transaction (" + what +
                          ") instead of dropping it: " + stretch[0].responseText + ".\n");
        if (!stretch[1].response)
            findings.fail("The port under test did not answer the exerciser's whole sideband transaction: " +
                          stretch[1].requestText + ".\n");
    }
    return findings.verdict("The port under test dropped each of the exerciser's " + std::to_string(stretches.size()) +
                            " transactions (" + what + ") and answered it whole.");
}

std::optional<ScriptVerdict> JudgeDleAt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDle(trace, variables, PacketType::AT);
}
std::optional<ScriptVerdict> JudgeDleRt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDle(trace, variables, PacketType::RT);
}
std::optional<ScriptVerdict> JudgeTransactionError(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, PacketType::FromParameter, SidebandRecord::Defect::BadCrc);
}
std::optional<ScriptVerdict> JudgeReadErrorAt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, PacketType::AT, SidebandRecord::Defect::BadCrc);
}
std::optional<ScriptVerdict> JudgeReadErrorRt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, PacketType::RT, SidebandRecord::Defect::BadCrc);
}
std::optional<ScriptVerdict> JudgeReservedValues(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, PacketType::Either, SidebandRecord::Defect::ReservedValue);
}

const ModelledScript kMultipleDleAtScript{"TD.4.028.AT.vse", &JudgeDleAt};
const ModelledScript kMultipleDleRtScript{"TD.4.028.RT.vse", &JudgeDleRt};
const ModelledScript kTransactionErrorScript{"TD.4.029.vse", &JudgeTransactionError};
const ModelledScript kReadErrorAtScript{"TD.4.030 AT.vse", &JudgeReadErrorAt};
const ModelledScript kReadErrorRtScript{"TD.4.030 RT.vse", &JudgeReadErrorRt};
const ModelledScript kReservedValuesScript{"TD.4.052.vse", &JudgeReservedValues};

} // namespace
} // namespace fabric
