// The exerciser's own sideband transactions over its link, addressed to its link partner (AT) or
// through a re-timer index (RT; index 0 reaches the router at the far end):
//   Link SidebandDle <AT|RT> Index <i> Count <n>
//       writes the partner's whole Data register, its first n bytes FEh (each sent as a DLE
//       pair) and the rest 00h, then reads it back;
//   Link SidebandError <AT|RT> Index <i> <Read|Write> <BadCrc|Reserved>
//       a read of the partner's Vendor ID or a write of its Data register with that defect,
//       which the receiver drops, then the same transaction whole, which it answers.
// Both go into the trace as the exerciser port's requests and the answers they get
// (SidebandPort::sendOverLink).
#include <algorithm>
#include <string>
#include <vector>

#include "benchsim/fabric/Adapter.h"
#include "benchsim/fabric/LinkActions.h"
#include "benchsim/fabric/SidebandPort.h"
#include "benchsim/fabric/SidebandRegisters.h"
#include "benchsim/fabric/SidebandTransaction.h"

namespace fabric {
namespace {

constexpr std::int64_t kMostRetimerIndex = 15;
constexpr std::uint8_t kDataSymbolDle = 0xFE;
constexpr std::uint8_t kDataRegisterBytes = 64;
// The bytes a whole or defective write puts into the Data register: no FEh among them.
constexpr std::uint8_t kErrorWriteData[] = {0x29, 0x04, 0x30, 0x52};

// "<AT|RT> Index <i>": the target (0 AT, 1 RT) and the index, then what follows.
bool ReadSidebandTarget(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    constexpr ActionField kIndex[] = {{"Index", 0, kMostRetimerIndex}};
    if (words.empty() || !(SameActionName(words[0], "AT") || SameActionName(words[0], "RT")))
        return false;
    arguments.push_back(SameActionName(words[0], "RT") ? 1 : 0);
    return ReadActionFields(words, 1, kIndex, arguments);
}

std::string ReadSidebandDle(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    constexpr ActionField kCount[] = {{"Count", 1, regs::kSidebandDataBytes}};
    if (words.size() != 5 || !ReadSidebandTarget(words, arguments) || !ReadActionFields(words, 3, kCount, arguments))
        return "expects AT|RT Index <0-15> Count <1-64>";
    return {};
}

std::string ReadSidebandError(const std::vector<std::string_view>& words, std::vector<std::int64_t>& arguments)
{
    constexpr const char* kUsage = "expects AT|RT Index <0-15> Read|Write BadCrc|Reserved";
    if (words.size() != 5 || !ReadSidebandTarget(words, arguments))
        return kUsage;
    const bool read = SameActionName(words[3], "Read");
    if (!read && !SameActionName(words[3], "Write"))
        return kUsage;
    const bool badCrc = SameActionName(words[4], "BadCrc");
    if (!badCrc && !SameActionName(words[4], "Reserved"))
        return kUsage;
    arguments.push_back(read ? 1 : 0);
    arguments.push_back(static_cast<std::int64_t>(badCrc ? SidebandRecord::Defect::BadCrc
                                                         : SidebandRecord::Defect::ReservedValue));
    return {};
}

SidebandRecord ExerciserRequest(const std::vector<std::int64_t>& arguments, std::uint8_t reg, bool write)
{
    SidebandRecord request;
    const bool rt = arguments.at(0) != 0;
    request.target = static_cast<std::uint8_t>(rt ? regs::SidebandTarget::Retimer : regs::SidebandTarget::LinkPartner);
    request.retimerIndex = rt ? static_cast<std::uint8_t>(arguments.at(1)) : 0;
    request.reg = reg;
    request.write = write;
    return request;
}

void SendDleData(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    SidebandPort* port = scene.exerciser.sideband();
    if (port == nullptr)
        return;
    const auto count = static_cast<std::size_t>(arguments.at(2));
    SidebandRecord write = ExerciserRequest(arguments, regs::SB_DATA, true);
    write.length = kDataRegisterBytes;
    write.data.assign(kDataRegisterBytes, 0);
    std::fill_n(write.data.begin(), count, kDataSymbolDle);
    port->sendOverLink(write, scene.now);
    SidebandRecord read = ExerciserRequest(arguments, regs::SB_DATA, false);
    read.length = kDataRegisterBytes;
    port->sendOverLink(read, scene.now);
}

void SendDefectiveTransaction(const LinkActionScene& scene, const std::vector<std::int64_t>& arguments)
{
    SidebandPort* port = scene.exerciser.sideband();
    if (port == nullptr)
        return;
    const bool read = arguments.at(2) != 0;
    SidebandRecord request = ExerciserRequest(arguments, read ? regs::SB_VENDOR_ID : regs::SB_DATA, !read);
    request.length = sizeof kErrorWriteData;
    if (!read)
        request.data.assign(std::begin(kErrorWriteData), std::end(kErrorWriteData));
    request.defect = static_cast<SidebandRecord::Defect>(arguments.at(3));
    port->sendOverLink(request, scene.now);
    request.defect = SidebandRecord::Defect::None;
    port->sendOverLink(request, scene.now);
}

const LinkActionKind kSidebandDle{"SidebandDle", "<AT|RT> Index <i> Count <n>", &ReadSidebandDle, &SendDleData};
const LinkActionKind kSidebandError{"SidebandError", "<AT|RT> Index <i> <Read|Write> <BadCrc|Reserved>",
                                    &ReadSidebandError, &SendDefectiveTransaction};

} // namespace
} // namespace fabric
