// DROM bytes as a router might hold them, through the parser and the CRC:
// every header form, data length and entry layout must be read within the
// bytes held.
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "fabrictests/core/RouterAccess.h"
#include "groundwork/ZelException.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto sandbox = benchtest::SandboxHome();
    static benchtest::CapturedAppState state("FabrictestsFuzz");
    (void)sandbox;
    state.Clear();
    CRouterAccess router{RouteString("0 0 0 0 0 0 1")};
    router.m_drom.assign(data, data + size);
    router.m_dromValid = true;
    try {
        router.PrintDROMData(true);
        (void)router.calcDROMCRC();
    } catch (const ZelRunTimeException&) {
        // A DROM too short for its own header is refused.
    }
    return 0;
}
