// Firmware download to the FX2 compliance test device: the loader and test
// firmware images as hexadecimal object files, read from the folder the
// setting names, and what the chip on the bench makes of them.
#include "XhciBenchFixture.h"

#include "SandboxHome.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/xhci/FirmwareLoader.h"
#include "groundwork/UserAbort.h"
#include "hostprobe/testdevice/XhciTestDevice.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

// One hexadecimal object record with its checksum.
std::string HexRecord(std::uint8_t type, std::uint16_t address, const Bytes& data)
{
    std::uint8_t sum = static_cast<std::uint8_t>(data.size() + (address >> 8) + (address & 0xFF) + type);
    char text[16];
    std::string line = ":";
    std::snprintf(text, sizeof text, "%02X%04X%02X", static_cast<unsigned>(data.size()), address, type);
    line += text;
    for (std::uint8_t byte : data) {
        std::snprintf(text, sizeof text, "%02X", byte);
        line += text;
        sum = static_cast<std::uint8_t>(sum + byte);
    }
    std::snprintf(text, sizeof text, "%02X", static_cast<std::uint8_t>(-sum));
    return line + text + "\n";
}

std::string HexFile(const FirmwareImage& image)
{
    std::string text;
    for (const FirmwareRecord& record : image)
        text += HexRecord(0, record.address, record.data);
    return text + HexRecord(1, 0, {});
}

// The clock of these tests: every wait passes at once, and once the waits
// of one run add up to `abortAfter` the operator asks to abort.
class AbortingClock : public ClockSource {
public:
    time_point now() override { return m_Now; }
    void sleep_for(duration length) override
    {
        m_Now += length;
        m_Waited += length;
        if (m_AbortAfter && m_Waited >= *m_AbortAfter && !ZelUserAbort::UserAbortRequested()) {
            ZelUserAbort::EnableUserAbort(true);
            ZelUserAbort::RequestUserAbort();
        }
    }
    duration real_wait(duration left) override
    {
        sleep_for(left);
        return duration::zero();
    }
    void abortAfter(duration waited)
    {
        m_Waited = duration::zero();
        m_AbortAfter = waited;
    }
    duration waited() const { return m_Waited; }

private:
    time_point m_Now{};
    duration m_Waited{};
    std::optional<duration> m_AbortAfter;
};

class FirmwareDownload : public XhciBenchTest {
protected:
    FirmwareDownload() : m_Folder(benchtest::SandboxHome() / "firmware"), m_Previous(std::filesystem::current_path())
    {
        std::filesystem::create_directories(m_Folder);
        // The absolute settings path is relative: keep its file in the sandbox.
        std::filesystem::current_path(benchtest::SandboxHome());
        m_State.SetAbsoluteSetting("HKEY_LOCAL_MACHINE/Software/Ulvar/TestServices/FsLsComplianceDeviceFirmware",
                                   m_Folder.c_str());
    }
    ~FirmwareDownload() override
    {
        ZelUserAbort::UserAbortReset();
        ZelUserAbort::EnableUserAbort(false);
        std::filesystem::current_path(m_Previous);
        std::filesystem::remove_all(m_Folder);
    }
    void Write(const char* name, const std::string& text)
    {
        std::ofstream(m_Folder / name, std::ios::binary) << text;
    }
    void WriteImages(const FirmwareImage& loader, const FirmwareImage& firmware)
    {
        Write("fx2loader.hex", HexFile(loader));
        Write("compldevicefw_fx2hs.hex", HexFile(firmware));
    }
    //   [xHCI]
    //     1 |
    //   [FX2 without firmware]  becomes a high-speed MUTT
    XhciController& Bench(const char* fault = nullptr)
    {
        BenchBuilder builder;
        builder.xhci().usbDevice(1, UsbDeviceSpec::Loader(FirmwareChip::Fx2));
        if (fault != nullptr)
            builder.fault(fault);
        return Install(builder);
    }
    FirmwareLoader& Chip() { return *static_cast<FirmwareLoader*>(Controller().device("loader at 1")); }
    // Enumerates while the chip never comes back: the operator's abort ends the wait for it.
    void EnumerateUntilAborted()
    {
        AbortingClock clock;
        ClockOverride use(clock);
        clock.abortAfter(std::chrono::seconds(30));
        // An abort reaches the run thread (not the main thread) where output can be shown.
        m_State.ShowOutput(true);
        bool aborted = false;
        std::thread run([&] {
            try {
                EnumerateFirst();
            } catch (const ZelUserAbort&) {
                aborted = true;
            }
        });
        run.join();
        m_State.ShowOutput(false);
        EXPECT_TRUE(aborted);
        // Far less than the 0xFFFF rounds of 20 ms the wait may take.
        EXPECT_LT(clock.waited(), std::chrono::minutes(1));
    }

    std::filesystem::path m_Folder;
    std::filesystem::path m_Previous;
};

TEST_F(FirmwareDownload, AGoodImageTurnsTheChipIntoTheComplianceTestDevice)
{
    Bench();
    WriteImages(FirmwareLoader::DefaultLoaderImage(FirmwareChip::Fx2),
                FirmwareLoader::DefaultFirmwareImage(FirmwareChip::Fx2));
    ASSERT_EQ(EnumerateFirst(), 0u);
    CXhciTestDevice* mutt = Services().FindFirstMUTT();
    ASSERT_NE(mutt, nullptr);
    EXPECT_EQ(mutt->GetVendorId(), 0x045E);
    EXPECT_EQ(mutt->GetProductId(), 0x078F);
    EXPECT_EQ(mutt->EndPointCount(), 4u);
    EXPECT_EQ(Services().GetDeviceCount(), 1u);
    EXPECT_FALSE(Logged("Failed to correctly download"));
}

TEST_F(FirmwareDownload, AnEarlyFailedRecordFailsTheImageWhateverFollows)
{
    Bench("xhci.loader.vector_write_stalls");
    WriteImages(FirmwareLoader::DefaultLoaderImage(FirmwareChip::Fx2),
                FirmwareLoader::DefaultFirmwareImage(FirmwareChip::Fx2));
    EnumerateUntilAborted();
    EXPECT_TRUE(Logged("Failed to correctly download first compliance device firmare image."));
    EXPECT_TRUE(Logged("Failed to correctly download second compliance device firmare image."));
    EXPECT_FALSE(Chip().loaderRunning());
    // The chip stays on its port: the programmed device never connects.
    EXPECT_EQ(Controller().device("loader at 1 (programmed)")->state(), UsbDeviceState::Attached);
}

TEST_F(FirmwareDownload, ARecordLongerThanSixteenBytesIsNotSentAndFailsTheImage)
{
    Bench();
    FirmwareImage loader = FirmwareLoader::DefaultLoaderImage(FirmwareChip::Fx2);
    loader[1].data.resize(20, 0x11);
    WriteImages(loader, FirmwareLoader::DefaultFirmwareImage(FirmwareChip::Fx2));
    EnumerateUntilAborted();
    EXPECT_TRUE(Logged("Failed to correctly download first compliance device firmare image."));
    // Nothing of the long record reached the chip.
    EXPECT_EQ(Chip().internalRam(0x0010 + 17), 0);
    EXPECT_FALSE(Chip().loaderRunning());
}

TEST_F(FirmwareDownload, WithoutTheFilesNothingIsDownloadedAndTheDeviceStaysAsItIs)
{
    Bench();
    ASSERT_EQ(EnumerateFirst(), 0u);
    EXPECT_EQ(Services().FindFirstMUTT(), nullptr);
    CXhciDevice* device = Services().FindFirstDevice(TS_DEVICE_TYPE_ANY_DEVICE);
    ASSERT_NE(device, nullptr);
    auto* chip = dynamic_cast<CXhciTestDevice*>(device);
    ASSERT_NE(chip, nullptr);
    EXPECT_EQ(chip->GetKind(), TestDeviceOther);
    EXPECT_EQ(chip->EndPointCount(), 0u);
    EXPECT_FALSE(Logged("Failed to correctly download"));
}

} // namespace
