#include "fabrictests/hostinterface/FrameClassification.h"

#include "fabrictests/hostinterface/DescriptorStatus.h"
#include "fabrictests/hostinterface/HostInterfaceFrame.h"
#include "fabrictests/hostinterface/HostInterfaceRequirements.h"

namespace hostinterface {

namespace {

const char* FramePlural(unsigned count)
{
    return count == 1 ? "" : "s";
}

} // namespace

// Counts one frame by its descriptor's status word; returns the note written after it.
const char* ClassifyFrame(std::uint32_t status, FrameCounts& counts)
{
    ++counts.received;
    counts.crcFlagged += kCrcError.of(status);
    if (kCrcError.of(status) != 0) {
        ++counts.bad;
        return "(Frame was received with CRC Error)";
    }
    if (kDescriptorDone.of(status) == 0 || kBufferOverflow.of(status) != 0) {
        ++counts.bad;
        return "(Frame was received with other error)";
    }
    ++counts.good;
    return "";
}

void JudgeFrameCounts(const FrameCounts& counts, unsigned framesSent, unsigned goodFramesSent)
{
    ZelLogger& log = HiLog();
    log.Info("\nUUT received %u frame%s out of %u frames from the Exerciser.\nUUT received %u good frame%s out of %u "
             "good frames sent by the Exerciser.\n%u out of %u frame%s received by the UUT were flagged with errors.\n%u "
             "out of %u frame%s flagged by errors were flagged with CRC errors.",
             counts.received, FramePlural(counts.received), framesSent, counts.good, FramePlural(counts.good),
             goodFramesSent, counts.bad, counts.received, FramePlural(counts.received), counts.crcFlagged,
             counts.bad, FramePlural(counts.bad));
    if (counts.good == goodFramesSent) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(), "Verified that UUT received %u frames without error.", counts.good);
    } else {
        log.Write(TEST_STATUS_ERROR, "UUT receieved %u frame%s without error, when exerciser sent %u frames without error.",
                  counts.good, FramePlural(counts.good), goodFramesSent);
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_4_1_11);
    }
    if (counts.received <= goodFramesSent)
        return;
    if (counts.crcFlagged == counts.bad) {
        log.Write(TEST_STATUS_PASS, GoodCheckFormat(),
                  "Verified that all other frames received by the UUT were flagged with a CRC Error.");
    } else {
        log.Write(TEST_STATUS_ERROR,
                  "UUT did not flag all bad frames with a CRC Error\n(UUT received %u bad frame%s, but only %u %s "
                  "flagged with a CRC Error)",
                  counts.bad, FramePlural(counts.bad), counts.crcFlagged, counts.crcFlagged == 1 ? "was" : "were");
        Usb4Helper()->USB4LogAssert(TEST_STATUS_FAIL, REQ_12_4_1_11);
    }
}


} // namespace hostinterface
