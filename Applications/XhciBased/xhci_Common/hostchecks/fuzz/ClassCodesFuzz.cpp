// The interface class-code list as any file could hold it.
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "hostchecks/checks/ClassCodeLookupTable.h"

#include <cstdint>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Built on the first input and reused after it, which is why the state has to be cleared on
    // each later run.
    static const auto folder = benchtest::SandboxHome();
    static benchtest::CapturedAppState state("HostchecksFuzz");
    state.Clear();
    const auto file = folder / "classcodes.cod";
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the table is given its name.
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                  static_cast<std::streamsize>(size));
    const CClassCodeLookupTable table(file.c_str());
    for (unsigned code = 0; code < 256; ++code)
        (void)table.CheckClassCode(static_cast<std::uint8_t>(code));
    return 0;
}
