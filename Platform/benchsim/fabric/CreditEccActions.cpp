// The exerciser's link actions that damage the ECC of what it sends for flow control: credit
// grant records and credit sync packets. The router across the link corrects a single-bit error
// and drops a record or packet with an uncorrectable one, counting it in ADP_CS_8 of its port's
// lane 0 adapter. Both carry running counts, so the next one makes good what a dropped one lost:
// the paths' traffic goes on unchanged. GrantEccError and SyncEccError send them up to the port
// facing the exerciser; CmGrantEccError and CmSyncEccError, on UFP set-ups, down to the upstream
// facing port of the router below the exerciser (ExerciserRequests.cpp), crossing the link into
// the trace.
#include <charconv>
#include <string>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/CreditFlow.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Link.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/Router.h"

namespace fabric {
namespace {

constexpr unsigned kMaxEccErrorsPerAction = 1000;
constexpr const char* kGrantRecordsText = "credit grant records";
constexpr const char* kSyncPacketsText = "credit sync packets";

// "Single|Multi Count <k>": 1 for single-bit errors, then k.
std::string ReadEccErrors(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    unsigned count = 0;
    const bool kind = words.size() == 3 && (words[0] == "Single" || words[0] == "Multi");
    const bool number = kind && words[1] == "Count" &&
                        std::from_chars(words[2].data(), words[2].data() + words[2].size(), count).ec == std::errc() &&
                        count >= 1 && count <= kMaxEccErrorsPerAction;
    if (!number)
        return "expects Single|Multi Count <1.." + std::to_string(kMaxEccErrorsPerAction) + ">";
    arguments.push_back(words[0] == "Single" ? 1 : 0);
    arguments.push_back(count);
    return {};
}

void SendEccErrors(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments, CreditRecordKind kind,
                   bool down)
{
    const char* what = kind == CreditRecordKind::Grant ? kGrantRecordsText : kSyncPacketsText;
    const bool single = arguments.at(0) != 0;
    const auto count = static_cast<unsigned>(arguments.at(1));
    Adapter& receiver = down ? scene.link.upstream() : scene.link.partner(scene.exerciser);
    const std::string text = std::to_string(count) + " " + what + (single ? " with single-bit ECC errors" : " with uncorrectable ECC errors");
    if (down)
        scene.fabric.linkRecord(scene.link, scene.now, PacketDirection::Downstream, LinkRecordType::Credit,
                                EncodeDamagedCreditRecords({kind, single, count}),
                                std::string(kEccErrorsDownPrefix) + text);
    scene.fabric.note(receiver.router().name() + " adapter " + std::to_string(receiver.number()) + " receives " +
                      text + (single ? ": corrected" : ": dropped"));
    receiver.eccErrorsReceived(single, count);
}

void SendGrantEccErrors(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    SendEccErrors(scene, arguments, CreditRecordKind::Grant, false);
}

void SendSyncEccErrors(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    SendEccErrors(scene, arguments, CreditRecordKind::Sync, false);
}

void SendGrantEccErrorsDown(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    SendEccErrors(scene, arguments, CreditRecordKind::Grant, true);
}

void SendSyncEccErrorsDown(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    SendEccErrors(scene, arguments, CreditRecordKind::Sync, true);
}

const LinkActionKind kGrantEccError{"GrantEccError", "Single|Multi Count <k>", &ReadEccErrors, &SendGrantEccErrors};
const LinkActionKind kSyncEccError{"SyncEccError", "Single|Multi Count <k>", &ReadEccErrors, &SendSyncEccErrors};
const LinkActionKind kCmGrantEccError{"CmGrantEccError", "Single|Multi Count <k>", &ReadEccErrors,
                                      &SendGrantEccErrorsDown};
const LinkActionKind kCmSyncEccError{"CmSyncEccError", "Single|Multi Count <k>", &ReadEccErrors, &SendSyncEccErrorsDown};

} // namespace
} // namespace fabric
