// Dump files as the time-calculation program might leave them, through the
// record reader and both sample validations: every record is read within the
// bytes of the file, whatever its characters, and any samples are judged.
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "fabrictests/timesync/TimeSync.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "groundwork/ZelException.h"

#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto sandbox = benchtest::SandboxHome();
    static benchtest::CapturedAppState state("FabrictestsFuzz");
    // Failed checks are logged through the requirement log.
    static const bool helper = (InitUsb4Helper(nullptr, RUNNING_TEST_SUITE_INIT), true);
    (void)helper;
    static const std::string path = (sandbox / ("dump-" + std::to_string(::getpid()) + ".txt")).string();
    state.Clear();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    std::vector<std::uint64_t> samples;
    try {
        TimeSync::loadTimeCalcData(path.c_str(), samples);
        TimeSync::validateTimeCalcTimestampConsistency(samples, TimeSync::TS_INTERVAL_HIFI);
    } catch (const ZelRunTimeException&) {
        // Fewer than two samples, or all of them equal, cannot be judged.
    }
    try {
        TimeSync::validateTimeCalcSystemTimeDifference(samples, TimeSync::TS_INTERVAL_LOWRES);
    } catch (const ZelRunTimeException&) {
    }
    return 0;
}
