// The analyzer computer's version file on arbitrary bytes.
#include <cstdint>

#include "tracelink/manager/AnalyzersManager.h"
#include "tracelink/manager/VersionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const CSafeString text(sv_wrapper(reinterpret_cast<const char*>(data), size));
    const VersionFileReading reading = ReadVersionFile(text);
    (void)ExtractQuorrenVersion(reading.version);
    return 0;
}
