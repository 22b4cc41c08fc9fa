#include <stdexcept>
#include <string>

#include "KestrelTestSupport.h"
#include "kestrellib/Driverer.h"
#include "kestrellib/KestrelLib.h"

namespace {

using kestreltest::KestrelTest;
using kestreltest::RecordingDevice;
using kestreltest::ScriptedChoice;
using kestreltest::SysfsTree;

class Discovery : public KestrelTest
{
protected:
    SysfsTree m_Tree;
    SystemKestrelDevice m_System{m_Tree.Paths()};
    RecordingDevice m_Device{m_System};
};

TEST_F(Discovery, OnePciInstanceIsChosenWithoutAPromptAndItsDeviceFileOpened)
{
    m_Tree.AddPci("0000:00:0d.2", "0x1234", "0x5678");
    m_Tree.AddDeviceFile("kestrel_pci_0000:00:0d.2");
    ScriptedChoice choice(0);
    Driverer driverer(m_Device);

    EXPECT_EQ(choice.m_Asked, 0);
    ASSERT_NE(driverer.SelectedDevice(), nullptr);
    EXPECT_TRUE(Logged("Selected USB4 HC Device"));
    EXPECT_TRUE(Logged("PCI Device: VendorID:DeviceID = 0x1234:0x5678, Domain:B:D:F = 0000:00:0d:2"));
    const int fd = driverer.CreateDriverHandle();
    EXPECT_GE(fd, 0);
    ASSERT_EQ(m_Device.m_Opened.size(), 1u);
    EXPECT_EQ(m_Device.m_Opened[0], m_Tree.Paths().deviceDir + "/kestrel_pci_0000:00:0d.2");
    m_Device.Close(fd);
}

TEST_F(Discovery, APlatformInstanceOpensItsPortsDeviceFile)
{
    m_Tree.AddPlatform("kestrel.0", "3");
    m_Tree.AddDeviceFile("kestrel_plat_3");
    Driverer driverer(m_Device);
    ASSERT_NE(driverer.SelectedDevice(), nullptr);
    EXPECT_EQ(driverer.SelectedDevice()->type, HostDevicePlatform);
    EXPECT_EQ(driverer.SelectedDevice()->platform.portId, 3u);
    const int fd = driverer.CreateDriverHandle();
    EXPECT_GE(fd, 0);
    EXPECT_EQ(m_Device.m_Opened.at(0), m_Tree.Paths().deviceDir + "/kestrel_plat_3");
    m_Device.Close(fd);
}

TEST_F(Discovery, SeveralInstancesAreOfferedToTheOperatorPlatformFirst)
{
    m_Tree.AddPci("0000:00:0d.3", "0x8087", "0x0b26");
    m_Tree.AddPlatform("kestrel.1", "7");
    ScriptedChoice choice(1);
    CIndentScope indent;
    Driverer driverer(m_Device);

    EXPECT_EQ(choice.m_Asked, 1);
    EXPECT_EQ(choice.m_Title, "Please select the host instance to use for testing");
    ASSERT_EQ(choice.m_Items.size(), 2u);
    EXPECT_EQ(choice.m_Items[0], "  Platform Device: Port-id = 7");
    EXPECT_EQ(choice.m_Items[1], "  PCI Device: VendorID:DeviceID = 0x8087:0x0b26, Domain:B:D:F = 0000:00:0d:3");
    ASSERT_NE(driverer.SelectedDevice(), nullptr);
    EXPECT_EQ(driverer.SelectedDevice()->type, HostDevicePci);
    EXPECT_EQ(driverer.SelectedDevice()->pci.function, 3u);
}

TEST_F(Discovery, AnOperatorWhoChoosesNothingLeavesNoneSelected)
{
    m_Tree.AddPci("0000:00:0d.2", "0x1234", "0x5678");
    m_Tree.AddPlatform("kestrel.1", "1");
    ScriptedChoice choice(-1);
    Driverer driverer(m_Device);
    EXPECT_EQ(driverer.SelectedDevice(), nullptr);
    EXPECT_TRUE(Logged("No kestrel driver selected."));
    EXPECT_FALSE(Logged("Selected USB4 HC Device"));
    EXPECT_EQ(driverer.CreateDriverHandle(), -1);
    EXPECT_TRUE(Logged("Cannot open driver handle: no selected device"));
    EXPECT_TRUE(m_Device.m_Opened.empty());
}

TEST_F(Discovery, AMissingVendorFileLeavesItsFieldZero)
{
    m_Tree.AddPci("0000:00:0d.2", std::nullopt, "0x5678");
    Driverer driverer(m_Device);
    ASSERT_EQ(driverer.DeviceList().size(), 1u);
    EXPECT_EQ(driverer.DeviceList()[0].pci.vendorId, 0u);
    EXPECT_EQ(driverer.DeviceList()[0].pci.deviceId, 0x5678u);
}

TEST_F(Discovery, AnUnparsableVendorFileLetsTheConversionErrorOut)
{
    m_Tree.AddPci("0000:00:0d.2", "vendor?", "0x5678");
    try {
        Driverer driverer(m_Device);
        FAIL() << "the conversion error leaves the constructor";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "stol");
    }
}

TEST_F(Discovery, SkipsDriverFilesAndReportsNamesThatAreNoInstance)
{
    m_Tree.AddDriverFile("bind");
    m_Tree.AddPci("bogus", "0x1", "0x2");
    m_Tree.AddPci("0000:00:0d.2", "0x1234", "0x5678");
    Driverer driverer(m_Device);
    EXPECT_EQ(driverer.DeviceList().size(), 1u);
    EXPECT_TRUE(Logged("Found unexpected device Name - bogus"));
    EXPECT_FALSE(Logged("bind"));
}

TEST_F(Discovery, NoInstancesFindsNothingAndOpensNothing)
{
    KestrelLib library(m_Device);
    EXPECT_TRUE(Logged("deviceList size = 0"));
    EXPECT_TRUE(Logged("No USB4 Devices found."));
    EXPECT_EQ(library.KESTRELDRV_Init(), KESTREL_STATUS_OPEN_DEVICE_ERROR);
    EXPECT_STREQ(library.KESTRELDRV_GetErrorDescription(KESTREL_STATUS_OPEN_DEVICE_ERROR), "Open device error");
}

TEST_F(Discovery, WithoutTheModuleBothDirectoriesAreMissing)
{
    m_Tree.RemoveDrivers();
    Driverer driverer(m_Device);
    EXPECT_TRUE(Logged("No Platform-based USB4 host controllers detected on this system."));
    EXPECT_TRUE(Logged("No PCI-based USB4 host controllers detected on this system."));
    EXPECT_TRUE(Logged("No USB4 Devices found."));
}

TEST_F(Discovery, APathTooLongForItsFormIsRefusedNotOpenedCutShort)
{
    // Cut to its buffer the path would name function 1's device file, which exists.
    for (const char* instance : {"0000:00:0d.12", "10000:00:0d.2"}) {
        SysfsTree tree;
        tree.AddPci(instance, "0x1234", "0x5678");
        tree.AddDeviceFile("kestrel_pci_0000:00:0d.1");
        tree.AddDeviceFile("kestrel_pci_10000:00:0d.2");
        SystemKestrelDevice system(tree.Paths());
        RecordingDevice device(system);
        Driverer driverer(device);
        EXPECT_EQ(driverer.CreateDriverHandle(), -1) << instance;
        EXPECT_TRUE(device.m_Opened.empty()) << instance;
    }
    EXPECT_TRUE(Logged("Unexpected driver path format"));
    EXPECT_TRUE(Logged("/kestrel_pci_0000:00:0d.12: Should be /dev/kestrel_pci_0000:00:00.0"));
}

TEST_F(Discovery, ADeviceFileThatCannotBeOpenedIsReportedWithTheSystemsText)
{
    m_Tree.AddPci("0000:00:0d.2", "0x1234", "0x5678");
    m_Tree.AddDeviceFolder("kestrel_pci_0000:00:0d.2");
    Driverer driverer(m_Device);
    EXPECT_EQ(driverer.CreateDriverHandle(), -1);
    EXPECT_TRUE(Logged("Unable to open kestrel device file at " + m_Tree.Paths().deviceDir +
                       "/kestrel_pci_0000:00:0d.2: Is a directory"));
}

TEST(DeviceControlSeam, TakesTheRealPathWhenNoBenchIsSelected)
{
    auto* system = dynamic_cast<SystemKestrelDevice*>(&KestrelDevice::ForProcess());
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->Paths().pciDriverDir, "/sys/module/kestrel/drivers/pci:kestrel");
    EXPECT_EQ(system->Paths().platformDriverDir, "/sys/module/kestrel/drivers/platform:kestrel");
    EXPECT_EQ(system->Paths().deviceDir, "/dev");
}

} // namespace
