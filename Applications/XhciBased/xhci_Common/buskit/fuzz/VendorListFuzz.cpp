// The vendor list comes from the operator's download: any bytes must give a name or the messages
// that say what is wrong, never a crash.
#include "CapturedAppState.h"
#include "SandboxHome.h"
#include "buskit/VendorList.h"
#include "groundwork/StandardFolders.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const auto home = benchtest::SandboxHome();
    static benchtest::CapturedAppState state("BuskitFuzz");
    static const std::filesystem::path folder = [] {
        // The per-element messages too, which only the highest verbosity shows.
        state.SetVerbosity(Diagnostic);
        const std::filesystem::path made(GetNorvaneJsonFolderPathName().get());
        std::filesystem::create_directories(made);
        return made;
    }();
    state.Clear();
    std::ofstream(folder / "norvane.json", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::array<char, 64> name{};
    for (const int vendor : {7, 0x1234})
        (void)GetVendorName(vendor, name.data(), static_cast<int>(name.size()));
    return 0;
}
