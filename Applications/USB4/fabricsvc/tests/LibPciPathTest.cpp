// The real libpci path, read-only, against this machine's own PCI bus.

#include "PciTestBench.h"

#include "benchsim/Bench.h"
#include "fabricsvc/pci/PciCore.h"
#include "fabricsvc/pci/PravikDriverWrapper.h"
#include "pci/internal/LibPciAccess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

namespace {

// Decided through libpci itself before any wrapper exists; the seam's
// replaced error handler turns a machine without PCI into "none".
bool MachineHasPciBus()
{
    auto access = LibPciAccessFactory()();
    return access != nullptr && access->HasAccessMethods() && access->ScanBus() && !access->Devices().empty();
}

std::uint32_t SysfsNumber(PciFunctionAddress const& at, char const* file)
{
    char name[96];
    std::snprintf(name, sizeof name, "/sys/bus/pci/devices/%04x:%02x:%02x.%x/%s", at.domain, at.bus, at.device,
                  at.function, file);
    std::ifstream in(name);
    std::string text;
    in >> text;
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 16));
}

} // namespace

TEST(LibPciPath, ReadsEveryFunctionsIdentityAsSysfsShowsItWhenNoBenchIsSelected)
{
    if (!MachineHasPciBus())
        GTEST_SKIP() << "no PCI bus reachable through libpci on this machine";
    auto probe = LibPciAccessFactory()();
    ASSERT_TRUE(probe->ScanBus());

    // No bench serves the process, so the default path is libpci.
    ASSERT_EQ(Bench::Current(), nullptr);
    PravikDriverWrapper wrapper;
    std::uint32_t dword0 = 0;
    EXPECT_EQ(wrapper.Pravik_ReadPCI(0, 0, 0, 0, 4, &dword0), PravikDriverWrapper::kNoSuchFunction)
        << "the device list stays empty until the first rescan";
    ASSERT_EQ(wrapper.Pravik_RescanPciBus(), PravikDriverWrapper::kSuccess);

    for (PciFunctionAddress const& at : probe->Devices()) {
        ASSERT_EQ(wrapper.Pravik_SetPCIESegmentNum(static_cast<std::uint32_t>(at.domain)), 0u);
        ASSERT_EQ(wrapper.Pravik_ReadPCI(at.bus, at.device, at.function, 0, 4, &dword0), PravikDriverWrapper::kSuccess);
        EXPECT_EQ(dword0 & 0xFFFF, SysfsNumber(at, "vendor"));
        EXPECT_EQ(dword0 >> 16, SysfsNumber(at, "device"));
    }
}

TEST(LibPciPath, CoreReadsTheFirstFunctionAndFindsItByDeviceIdentifier)
{
    if (!MachineHasPciBus())
        GTEST_SKIP() << "no PCI bus reachable through libpci on this machine";
    auto probe = LibPciAccessFactory()();
    ASSERT_TRUE(probe->ScanBus());
    PciFunctionAddress const first = probe->Devices().front();

    pcitest::CoreReleaser release;
    auto wrapper = std::make_shared<PravikDriverWrapper>(LibPciAccessFactory());
    ASSERT_EQ(core::Core_Init(wrapper, static_cast<std::uint16_t>(first.domain)), 1u);
    ASSERT_EQ(core::Core_RescanPCIBus(), 1u);
    unsigned dword0 = 0;
    ASSERT_EQ(core::Core_ReadPciConfig32(first.bus, first.device, first.function, 0, &dword0), 1u);
    EXPECT_EQ(dword0 & 0xFFFF, SysfsNumber(first, "vendor"));

    std::uint32_t header[4] = {};
    EXPECT_EQ(core::getPCIHeader(static_cast<std::uint16_t>(dword0 >> 16), header, 0, sizeof header), 1u);
    EXPECT_EQ(header[0] >> 16, dword0 >> 16);
}

TEST(LibPciPath, AFatalLibPciErrorFailsInitialisationInsteadOfEndingTheProcess)
{
    // The dump method's initialisation calls libpci's error handler when the
    // file is missing.
    auto const missingDump = LibPciAccessFactory([](pci_access* a) {
        a->method = PCI_ACCESS_DUMP;
        pci_set_param(a, const_cast<char*>("dump.name"), const_cast<char*>("/nonexistent/pci-dump.txt"));
    });
    auto access = missingDump();
    ASSERT_NE(access, nullptr);
    EXPECT_FALSE(access->HasAccessMethods());
    EXPECT_FALSE(access->ScanBus());

    try {
        PravikDriverWrapper wrapper(missingDump);
        FAIL() << "a wrapper without access methods was built";
    } catch (std::runtime_error const& e) {
        EXPECT_STREQ(e.what(), "libPCI -> pci_int() call failed to provide Accessor methods");
    }
}
