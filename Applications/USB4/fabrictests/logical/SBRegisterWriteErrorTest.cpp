// TD 4.003: a port refuses sideband writes to an undefined or read-only
// register and writes of the wrong length with Result Code 1 and length 0,
// leaving the register as it was, and carries out a short write on its bytes.
#include "fabrictests/logical/LogicalLayer.h"
#include "fabrictests/logical/LogicalLayerTests.h"
#include "fabrictests/logical/SidebandResponseFrame.h"

#include "conformkit/input/UIUpdate.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ZelException.h"

namespace td_4_003 {

constexpr auto REQ_UNDEFINED_REGISTER_REFUSED = static_cast<EUSB4_Assertions>(75);
constexpr auto REQ_LENGTH_MISMATCH_REFUSED = static_cast<EUSB4_Assertions>(76);
constexpr auto REQ_READ_ONLY_REFUSED = static_cast<EUSB4_Assertions>(77);
constexpr auto REQ_LONG_WRITE_REFUSED = static_cast<EUSB4_Assertions>(78);
constexpr auto REQ_SHORT_WRITE_CARRIED_OUT = static_cast<EUSB4_Assertions>(79);
// A read-only register keeps its value.
constexpr auto REQ_READ_ONLY_UNCHANGED = static_cast<EUSB4_Assertions>(105);

constexpr std::uint8_t kMetadataRegister = 9;
constexpr std::uint8_t kVendorIdRegister = 0;
constexpr std::uint8_t kUndefinedRegister = 128;
constexpr std::uint8_t kRegisterLength = 4;
constexpr std::uint32_t kAllOnes = 0xFFFFFFFF;
// A short write of three bytes leaves the most significant byte.
constexpr std::uint32_t kShortWriteBytes = 0x00FFFFFF;
constexpr int kBackgroundCheckTest = 43;
constexpr const char* kIterationRule = "==============================================";

struct WritePart
{
    const char* header;
    std::uint8_t reg;
    std::uint8_t length;
    bool errorExpected;
    EUSB4_Assertions requirement;
};

constexpr WritePart kWriteParts[] = {
    {"Starting Part 2 - Write Length Mismatch...", kMetadataRegister, 9, true, REQ_LENGTH_MISMATCH_REFUSED},
    {"Starting Part 3 - Write to Read-Only Register...", kVendorIdRegister, 4, true, REQ_READ_ONLY_REFUSED},
    {"Starting Part 4 - Long Write...", kMetadataRegister, 5, true, REQ_LONG_WRITE_REFUSED},
    {"Starting Part 5 - Short Write...", kMetadataRegister, 3, false, REQ_SHORT_WRITE_CARRIED_OUT},
};

void Failure(EUSB4_Assertions requirement)
{
    Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, requirement);
}

// The write under test; its Result Code. A write that does not complete or is not answered aborts.
std::uint8_t WriteAllOnes(SBAccess& sideband, const SidebandTransactionEntry& to, std::uint8_t reg, std::uint8_t length)
{
    Log().Info("Telling the Link Partner to send the PUT a Write Command with Target = Register %u, and LEN = %u...",
               unsigned(reg), unsigned(length));
    FlushOutput(true);
    sideband.setWriteData(kAllOnes, 0xFFFFFFFF, 0);
    std::uint8_t noResponse = 0;
    std::uint8_t resultCode = 0;
    if (sideband.read(reg, length, to.target, SB_WRITE, &noResponse, &resultCode, to.retimerIndex) == SB_ACCESS_FAILED)
        throw ZelRunTimeException("Sideband Access did not complete successfully. Pending bit is still set.",
                                  TEST_STATUS_ABORT);
    if (noResponse == 1)
        throw ZelRunTimeException("Did not get a response from the PUT when writing to Sideband Register.",
                                  TEST_STATUS_ABORT);
    return resultCode;
}

void JudgeRefusal(SBAccess& sideband, std::uint8_t resultCode, EUSB4_Assertions requirement)
{
    Log().Info("");
    Log().Info("Verifying that the PUT responds with a Write Response with LEN = 0 and RESPONSE_DATA = 01h...");
    FlushOutput(true);
    const unsigned length = sideband.getLength();
    if (resultCode == 1 && length == 0) {
        Log().Write(TEST_STATUS_PASS, GoodCheckFormat(),
                    "Verified that PUT responded with a Write Response with LEN = 0 and RESPONSE_DATA = 01h (Result "
                    "Code = %ub, Length = %u).",
                    unsigned(resultCode), length);
    } else if (resultCode == 1) {
        Log().Write(TEST_STATUS_ERROR, "PUT reported a length greater than 0 when a failure was expected (Got Length = %u)",
                    length);
        Failure(requirement);
    } else {
        Log().Write(TEST_STATUS_ERROR, "PUT reported success when a failure was expected. (Got Result Code = %ub).",
                    unsigned(resultCode));
        Failure(requirement);
    }
}

std::uint32_t ReadRegister(SBAccess& sideband, const SidebandTransactionEntry& to, std::uint8_t reg)
{
    return sideband.read(reg, kRegisterLength, to.target, SB_READ, to.retimerIndex, ALLOW_FAIL_NONE);
}

void verifySidebandWrite(SBAccess& sideband, const CFormatInfo& pass, std::uint8_t reg, std::uint8_t length,
                         const SidebandTransactionEntry& to, bool errorExpected, EUSB4_Assertions requirement)
{
    Log().Info("Telling Link Partner to send the PUT a Read Command with Target = Register %u...", unsigned(reg));
    FlushOutput(true);
    const std::uint32_t recorded = ReadRegister(sideband, to, reg);
    Log().Info("Recording RESPONSE_DATA = 0x%08x for later in the test...", recorded);
    Log().Info("");
    FlushOutput(true);
    const std::uint8_t resultCode = WriteAllOnes(sideband, to, reg, length);
    Log().Info("");
    std::uint32_t expected = recorded;
    const char* wording = "the same as recorded earlier";
    if (errorExpected) {
        JudgeRefusal(sideband, resultCode, requirement);
        FlushOutput(true);
        Log().Info("");
        Log().Info("Verifying that the RESPONSE_DATA in the Read Response is the same as recorded earlier...");
    } else {
        Log().Info("Verifying that the PUT responds with a Write Response with RESPONSE_DATA = 00h...");
        FlushOutput(true);
        if (resultCode != 0) {
            Log().Write(TEST_STATUS_ERROR, "PUT reported failure when a success was expected (Got Result Code = %ub).",
                        unsigned(resultCode));
            Failure(requirement);
        } else {
            Log().Write(TEST_STATUS_PASS, pass,
                        "Verified that PUT responded with a Write Response with RESPONSE_DATA = 00h (Result Code = %ub).",
                        unsigned(resultCode));
        }
        FlushOutput(true);
        Log().Info("");
        Log().Info("Verifying that the MSB in the RESPONSE_DATA is the same as recorded earlier, while the other bytes "
                   "were written to...");
        expected = recorded | kShortWriteBytes;
        wording = "as expected";
    }
    Log().Info("(Looking for 0x%08x)", expected);
    FlushOutput(true);
    const std::uint32_t now = ReadRegister(sideband, to, reg);
    if (now == expected) {
        Log().Write(TEST_STATUS_PASS, pass, "Verified that the RESPONSE_DATA was %s (Got 0x%08x)", wording, now);
    } else {
        Log().Write(TEST_STATUS_ERROR, "RESPONSE_DATA was not %s (Got 0x%08x, expected 0x%08x)", wording, now, expected);
        Failure(requirement == REQ_READ_ONLY_REFUSED ? REQ_READ_ONLY_UNCHANGED : requirement);
    }
    FlushOutput(true);
}

void RunWriteErrorIteration(SBAccess& sideband, const SidebandTransactionEntry& to)
{
    Log().Info("");
    Log().Info(kIterationRule);
    Log().Info("Starting Iteration for %s...", to.label.get());
    Log().Info(kIterationRule);
    Log().Info("");
    Log().Info("Clearing the Metadata Register before test iteration...");
    sideband.setWriteData(0, 0xFFFFFFFF, 0);
    sideband.read(kMetadataRegister, kRegisterLength, to.target, SB_WRITE, to.retimerIndex, ALLOW_FAIL_NONE);

    const CFormatInfo& header = LogicalLayerHeadingFormat();
    Log().Info("");
    Log().Info(header, "Starting Part 1 - Invalid Target...");
    FlushOutput(true);
    const std::uint8_t resultCode = WriteAllOnes(sideband, to, kUndefinedRegister, kRegisterLength);
    JudgeRefusal(sideband, resultCode, REQ_UNDEFINED_REGISTER_REFUSED);

    for (const WritePart& part : kWriteParts) {
        Log().Info("");
        Log().Info(header, part.header);
        FlushOutput(true);
        verifySidebandWrite(sideband, GoodCheckFormat(), part.reg, part.length, to, part.errorExpected,
                            part.requirement);
    }
}

const SidebandResponseTestInfo kSBRegisterWriteErrorTest{"TD 4.003 SB Register Write Error Test", "TD 4.003",
                                                         kBackgroundCheckTest, REQ_UNDEFINED_REGISTER_REFUSED};

} // namespace td_4_003

extern "C" bool TD_4_003_SBRegisterWriteErrorTest(CVendorInfoFile* vif, std::uint64_t componentIndex,
                                                  std::uint64_t setupType, std::uint64_t usage)
{
    return RunSidebandResponseTest(td_4_003::kSBRegisterWriteErrorTest, vif, componentIndex, setupType, usage,
                                   td_4_003::RunWriteErrorIteration);
}
