#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/hostif/HostInterface.h"
#include "benchsim/hostif/KestrelFiles.h"
#include "benchsim/hostif/KestrelRequests.h"
#include "AppStateForTests.h"
#include "SandboxHome.h"

namespace {

namespace fs = std::filesystem;
using hostif::KestrelFiles;

std::string FirstWord(const fs::path& file)
{
    std::ifstream in(file);
    std::string word;
    in >> word;
    return word;
}

Bench TwoHostInterfaces()
{
    HostInterfaceConfig platform;
    platform.busType = HostInterfaceBus::Platform;
    platform.platformId = 3;
    // [Host] PCI host interface 0000:00:0d.2 and platform host interface 3
    return Bench(BenchBuilder().host().hostInterface(platform));
}

TEST(KestrelFiles, LaysOutTheModulesDriverDirectoriesLikeSysfs)
{
    fs::path drivers;
    {
        Bench bench = TwoHostInterfaces();
        drivers = bench.attachment<KestrelFiles>().driversFolder();
        ASSERT_FALSE(drivers.empty());
        const fs::path pci = drivers / "pci:kestrel" / "0000:00:0d.2";
        EXPECT_TRUE(fs::is_symlink(pci));
        EXPECT_EQ(FirstWord(pci / "vendor"), "0x1234");
        EXPECT_EQ(FirstWord(pci / "device"), "0x5678");
        EXPECT_EQ(FirstWord(drivers / "platform:kestrel" / "kestrel.3" / "id"), "3");
        EXPECT_TRUE(fs::is_directory(drivers / "pci:kestrel" / "module")) << "the entry that is not an instance";
        EXPECT_TRUE(fs::is_regular_file(drivers / "pci:kestrel" / "bind"));
        EXPECT_EQ(bench.attachment<KestrelFiles>().driversFolder(), drivers.string()) << "made once";
    }
    EXPECT_FALSE(fs::exists(drivers)) << "removed with its bench";
}

// Without its tree the driver lists no host controller, which a lab would take for the product's
// fault: the run's log says why, naming the folder and the variable that gave it, once.
TEST(KestrelFiles, ATemporaryFolderItCannotUseIsNamedOnce)
{
    AppStateForTests app;
    const fs::path missing = benchtest::SandboxHome() / "no such tmp";
    const char* kept = std::getenv("TMPDIR");
    const std::string before = kept != nullptr ? kept : "";
    setenv("TMPDIR", missing.c_str(), 1);
    {
        Bench bench = TwoHostInterfaces();
        KestrelFiles& files = bench.attachment<KestrelFiles>();
        EXPECT_TRUE(files.driversFolder().empty());
        EXPECT_TRUE(files.driversFolder().empty());
    }
    if (kept != nullptr)
        setenv("TMPDIR", before.c_str(), 1);
    else
        unsetenv("TMPDIR");
    const std::string line = "simulated bench: cannot make the kestrel driver's files in the temporary folder " +
                             missing.string() + " (TMPDIR): No such file or directory";
    const std::string text = app.AllText();
    EXPECT_NE(text.find(line), std::string::npos) << text;
    EXPECT_EQ(text.find(line), text.rfind(line)) << "said once: " << text;
}

TEST(KestrelFiles, OpensTheDeviceFilesOfItsHostInterfacesOnly)
{
    Bench bench = TwoHostInterfaces();
    KestrelFiles& files = bench.attachment<KestrelFiles>();
    const int pci = files.open("/dev/kestrel_pci_0000:00:0d.2");
    const int platform = files.open("/dev/kestrel_plat_3");
    EXPECT_GE(pci, 0);
    EXPECT_GE(platform, 0);
    EXPECT_NE(pci, platform);
    EXPECT_EQ(files.open("/dev/kestrel_pci_0000:00:0d.3"), -ENOENT);
    EXPECT_EQ(files.open("/tmp/kestrel_plat_3"), -ENOENT);
    EXPECT_EQ(files.close(pci), 0);
    EXPECT_EQ(files.close(pci), -EBADF);
    EXPECT_EQ(files.ioctl(pci, 0x7081, nullptr), -EBADF);
}

TEST(KestrelFiles, AnswersAnUnknownRequestAsTheDriverWouldAndLogsIt)
{
    Bench bench = TwoHostInterfaces();
    KestrelFiles& files = bench.attachment<KestrelFiles>();
    const int fd = files.open("/dev/kestrel_plat_3");
    EXPECT_EQ(files.ioctl(fd, 0x7099, nullptr), -ENOTTY);
    EXPECT_EQ(files.ioctl(fd, 0xC01070AA, nullptr), -EFAULT) << "a request without its record";
    const std::vector<BenchEvent> refused =
        bench.events().select([](const BenchEvent& event) { return event.kind == BenchEventKind::Refused; });
    ASSERT_EQ(refused.size(), 2u);
    EXPECT_EQ(refused[0].text, "unknown I/O control 28825");
    EXPECT_EQ(refused[1].text, "read dword: Bad address");
}

TEST(KestrelRequests, AreTheDriversFourteenWithTheirNumbersAndRecordSizes)
{
    // The driver interface's table: request number and record size.
    const std::pair<unsigned long, std::size_t> expected[] = {
        {0x7081, 0},      {0x7082, 0},      {0xC0087085, 8},  {0x7089, 0},      {0x7090, 8},
        {0xC01870A0, 24}, {0xC01070A1, 16}, {0xC01870A2, 24}, {0xC01870A3, 24}, {0xC01870A4, 24},
        {0xC01870A5, 24}, {0xC01070A9, 16}, {0xC01070AA, 16}, {0x801070AB, 16},
    };
    const auto requests = hostif::KestrelRequests();
    ASSERT_EQ(requests.size(), std::size(expected));
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].request, expected[i].first) << requests[i].name;
        EXPECT_EQ(requests[i].recordSize, expected[i].second) << requests[i].name;
    }
}

} // namespace
