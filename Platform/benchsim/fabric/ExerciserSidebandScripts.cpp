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

// The exerciser's transactions and the answers each got (a response from the other end that answers
// it, before the exerciser's next request), each stretch from a request `starts` takes on: the
// exerciser's end is the one across from the port under test (by the test direction; without it, the
// end of the first request).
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
        } else if (lastWasExerciser && event.direction != exerciser && !stretches.back().back().response &&
                   Answers(*record, stretches.back().back().request)) {
            stretches.back().back().response = *record;
            stretches.back().back().responseText = event.text;
        }
    }
    return stretches;
}

// Which transactions a script looks at.
enum class PacketType { AT, RT, FromParameter };

bool TypeIs(const SidebandRecord& request, bool rt)
{
    return request.target ==
           static_cast<std::uint8_t>(rt ? regs::SidebandTarget::Retimer : regs::SidebandTarget::LinkPartner);
}

const ScriptFinding kOtherType{"The exerciser sent {} transaction where the script judges {} transactions.\n"};
const ScriptFinding kNoWriteAndRead{"The exerciser did not send a write and a read of FEh bytes.\n"};
const ScriptFinding kOtherFehCount{"The exerciser's write carries {} bytes of FEh, not {}.\n"};
const ScriptFinding kWriteUnanswered{"The port under test did not answer the write of the {} bytes written ({} of them "
                                     "FEh): {}.\n"};
// Taken: answered with success and the number of bytes written.
const ScriptFinding kWriteNotTaken{"The port under test did not take the {} bytes written ({} of them FEh, each after "
                                   "its DLE): {}.\n"};
const ScriptFinding kReadUnanswered{"The port under test did not answer the read of the {} bytes written ({} of them "
                                    "FEh): {}.\n"};
const ScriptFinding kReadNotGivenBack{"The port under test's read answer does not give back the {} bytes written ({} "
                                      "of them FEh): {}.\n"};
const ScriptFinding kNotShaped{"The exerciser did not send a transaction ({}) followed by the same one whole.\n"};
const ScriptFinding kDefectiveAnswered{"The port under test answered the exerciser's sideband transaction ({}) instead "
                                       "of dropping it: {}.\n"};
const ScriptFinding kWholeUnanswered{"The port under test did not answer the exerciser's whole sideband transaction: "
                                     "{}.\n"};

// What is wrong with the type of the exerciser's transaction, if anything, for a script that looks at
// one type only; a script that judges either type checks none (a null TypeCheck).
template <PacketType Type>
std::optional<FoundLine> TypeProblem(const SidebandRecord& request, const ScriptVariables& variables)
{
    std::optional<bool> rt;
    if constexpr (Type == PacketType::FromParameter) {
        if (const std::optional<long long> value = NumericVariable(variables, "TestPacketTypeParam"))
            rt = *value != 0;
    } else {
        rt = Type == PacketType::RT;
    }
    if (!rt || TypeIs(request, *rt))
        return std::nullopt;
    return kOtherType(*rt ? "an AT" : "an RT", *rt ? "RT" : "AT");
}
using TypeCheck = std::optional<FoundLine> (*)(const SidebandRecord& request, const ScriptVariables& variables);

std::optional<ModelVerdict> JudgeDle(const TraceContent& trace, const ScriptVariables& variables, TypeCheck typeProblem)
{
    // Each of its writes, with the read of it back.
    const std::vector<std::vector<SidebandExchange>> stretches =
        ExerciserExchanges(trace, variables, [](const SidebandRecord& request) { return request.write; });
    if (stretches.empty())
        return std::nullopt;
    const std::optional<long long> count = NumericVariable(variables, "DLEParam");
    ModelVerdict verdict("The port under test took and gave back every FEh byte of the exerciser's " +
                         std::to_string(stretches.size()) + " transaction pairs.");
    for (const std::vector<SidebandExchange>& stretch : stretches) {
        if (stretch.size() != 2 || !stretch[0].request.write || stretch[1].request.write) {
            verdict.fail(kNoWriteAndRead());
            continue;
        }
        const SidebandExchange& write = stretch[0];
        const SidebandExchange& read = stretch[1];
        const std::vector<std::uint8_t>& sent = write.request.data;
        const auto fehs = static_cast<std::size_t>(std::count(sent.begin(), sent.end(), kFeh));
        if (count && fehs != static_cast<std::size_t>(*count)) {
            verdict.fail(kOtherFehCount(fehs, *count));
            continue;
        }
        if (std::optional<FoundLine> problem = typeProblem(write.request, variables)) {
            verdict.fail(std::move(*problem));
            continue;
        }
        if (!write.response)
            verdict.fail(kWriteUnanswered(sent.size(), fehs, write.requestText), 1, kDleStripped);
        else if (write.response->failed || write.response->length != sent.size())
            verdict.fail(kWriteNotTaken(sent.size(), fehs, write.responseText), 1, kDleStripped);
        if (!read.response)
            verdict.fail(kReadUnanswered(sent.size(), fehs, read.requestText), 1, kDleInserted);
        else if (read.response->data != sent)
            verdict.fail(kReadNotGivenBack(sent.size(), fehs, read.responseText), 1, kDleInserted);
    }
    return verdict;
}

std::optional<ModelVerdict> JudgeDefective(const TraceContent& trace, const ScriptVariables& variables,
                                           TypeCheck typeProblem, SidebandRecord::Defect defect)
{
    // Each of its damaged transactions, with the same one whole.
    const std::vector<std::vector<SidebandExchange>> stretches = ExerciserExchanges(
        trace, variables, [](const SidebandRecord& request) { return request.defect != SidebandRecord::Defect::None; });
    if (stretches.empty())
        return std::nullopt;
    const std::string what = DefectText(defect).substr(2);
    ModelVerdict verdict("The port under test dropped each of the exerciser's " + std::to_string(stretches.size()) +
                         " transactions (" + what + ") and answered it whole.");
    for (const std::vector<SidebandExchange>& stretch : stretches) {
        const bool shaped = stretch.size() == 2 && stretch[0].request.defect == defect &&
                            stretch[1].request.defect == SidebandRecord::Defect::None;
        if (!shaped) {
            verdict.fail(kNotShaped(what));
            continue;
        }
        std::optional<FoundLine> problem = typeProblem ? typeProblem(stretch[0].request, variables) : std::nullopt;
        if (problem) {
            verdict.fail(std::move(*problem));
            continue;
        }
        if (stretch[0].response)
            verdict.fail(kDefectiveAnswered(what, stretch[0].responseText));
        if (!stretch[1].response)
            verdict.fail(kWholeUnanswered(stretch[1].requestText));
    }
    return verdict;
}

std::optional<ModelVerdict> JudgeDleAt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDle(trace, variables, &TypeProblem<PacketType::AT>);
}
std::optional<ModelVerdict> JudgeDleRt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDle(trace, variables, &TypeProblem<PacketType::RT>);
}
std::optional<ModelVerdict> JudgeTransactionError(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, &TypeProblem<PacketType::FromParameter>, SidebandRecord::Defect::BadCrc);
}
std::optional<ModelVerdict> JudgeReadErrorAt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, &TypeProblem<PacketType::AT>, SidebandRecord::Defect::BadCrc);
}
std::optional<ModelVerdict> JudgeReadErrorRt(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, &TypeProblem<PacketType::RT>, SidebandRecord::Defect::BadCrc);
}
std::optional<ModelVerdict> JudgeReservedValues(const TraceContent& trace, const ScriptVariables& variables)
{
    return JudgeDefective(trace, variables, nullptr, SidebandRecord::Defect::ReservedValue);
}

const ModelledScript kMultipleDleAtScript{"TD.4.028.AT.vse", &JudgeDleAt,
                                          {&kNoWriteAndRead, &kOtherFehCount, &kOtherType, &kWriteUnanswered,
                                           &kWriteNotTaken, &kReadUnanswered, &kReadNotGivenBack}};
const ModelledScript kMultipleDleRtScript{"TD.4.028.RT.vse", &JudgeDleRt,
                                          {&kNoWriteAndRead, &kOtherFehCount, &kOtherType, &kWriteUnanswered,
                                           &kWriteNotTaken, &kReadUnanswered, &kReadNotGivenBack}};
const ModelledScript kTransactionErrorScript{"TD.4.029.vse", &JudgeTransactionError,
                                             {&kNotShaped, &kOtherType, &kDefectiveAnswered, &kWholeUnanswered}};
const ModelledScript kReadErrorAtScript{"TD.4.030 AT.vse", &JudgeReadErrorAt,
                                        {&kNotShaped, &kOtherType, &kDefectiveAnswered, &kWholeUnanswered}};
const ModelledScript kReadErrorRtScript{"TD.4.030 RT.vse", &JudgeReadErrorRt,
                                        {&kNotShaped, &kOtherType, &kDefectiveAnswered, &kWholeUnanswered}};
// Either type of transaction is judged.
const ModelledScript kReservedValuesScript{"TD.4.052.vse", &JudgeReservedValues,
                                           {&kNotShaped, &kDefectiveAnswered, &kWholeUnanswered}};

} // namespace
} // namespace fabric
