#pragma once
// The fixture object of the PCIe tunnelling and PCIe mapping tests: one test
// set-up for PCIe tunnelling (its routers, the PCIe adapters that take part,
// the adapter under test and its host-side bridge, the path's two ends), its
// bring-up, path set-up and tear-down, TMU switching, LTSSM state and PCI IDs;
// the host PCIe tree behind the tunnelled link; the PCIe adapter look-ups and
// the PCIe mapping router operation; the operator prompts of these tests.
#include "fabrictests/procedures/PCIePath.h"
#include "fabrictests/setup/PCIEPort.h"
#include "fabrictests/setup/SetupAdapter.h"
#include "fabrictests/setup/SetupTypes.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/FormatInfo.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"

#include <cstdint>
#include <vector>

class CVendorInfoFile;

// 0: the first bring-up (the adapter lists are looked up); 1: a repeated one.
enum eFirstSetup : std::uint32_t
{
    FIRST_SETUP = 0,
    REPEATED_SETUP = 1,
};

// What of a bridge's configuration dword 0 a port finder compares with the
// value it is given: the whole dword (device ID in bits 31:16, vendor ID in
// 15:0), or the device ID alone against a 16-bit value.
enum class PCIeIdMatch
{
    VendorAndDevice,
    DeviceOnly,
};

class PCIeServices
{
public:
    PCIeServices(SETUP_TYPE setupType, CVendorInfoFile* vif);
    ~PCIeServices();

    SETUP_TYPE getSetup() const;
    CSafeString getTopologyId() const;
    CSafeString getCompliantTopologyId() const;
    const CFormatInfo* getInfoFormat() const;
    std::vector<std::uint8_t>* getAdaptersUnderTest();
    std::vector<std::uint8_t>* getPCIeDownAdapters();
    PCIEPort* getEntryUnderTest();
    std::uint8_t getTestedAdapter() const;
    void setTestedAdapter(unsigned char adapter);
    bool checkPathUP() const;
    // The router under test's USB4 version, as the last set-up initialisation read it.
    EUSB4Version getUSB4Version() const;

    // Reset, enumeration, link speed and (first time) the adapter lists.
    void initSetup(SetupAdapter::TargetLinkSpeed speed, eFirstSetup first);
    // Sets up the PCIe path and waits 15 seconds.
    void setupPath();
    void tearDownSetup(TearDownPorts ports);
    // The interval form of setTMUMode on the set-up's routers.
    void setTMU(bool enable, unsigned short interval);
    void SetUSB4Version(sv_wrapper route);
    // The host-side bridge of the adapter under test, from the PCIe mapping,
    // with the ports below it as they answer now.
    void updateEntryUnderTest();

    // The 4-bit LTSSM code of the adapter under test; 0 is Detect.
    std::uint8_t getLTSSM();
    // The router under test's PCIe adapter at the link above its PCIe switch: the adapter under
    // test where the set-up tests an upstream-facing port, else its first PCIe upstream adapter
    // (255 when it has none).
    std::uint8_t getUpstreamLinkAdapter();
    // The PCI device ID the router's PCIe port shows; 0xFFFFFFFF for a router not in the table.
    static std::uint32_t getRouterPCIEHostDeviceID(const CSafeString& route);
    static std::uint32_t getRouterPCIEDeviceID(const CSafeString& route);
    // Device ID in bits 31:16, vendor ID in bits 15:0 (a missing half is 0).
    std::uint32_t getDeviceVendorIDFromVIF();

    // Selects m_PCIEDownstreamSegmentNum and rescans the bus.
    static bool ScanForHardwareChanges();
    static PCIEPort newPCIePort(unsigned int bus, unsigned int device, unsigned int function,
                                const PCIEPort* parent);
    static void mapPCIeBusRange(PCIEPort& port);
    // Reads the tree below the port afresh; a warning when nothing is below.
    static void mapPCIeDeviceTree(PCIEPort& root);
    // The same without a word when nothing is below.
    static void mapPCIeTreeBelow(PCIEPort& root);
    // Throws "No PCIe ports found to recover." when the root was recorded with nothing below it
    // and came back unchanged.
    static void recoverPCIeDeviceTree(const PCIEPort& root);
    static bool findPCIEPortParent(const PCIEPort& port, PCIEPort& parent);
    // The first switch upstream port of the tree, or of the buses below the bridge `below`.
    static bool findFirstPCIEUpstream(PCIEPort& out, const PCIEPort* below = nullptr);
    // id: device ID in bits 31:16, vendor ID in bits 15:0, or as `match` says.
    static bool findPCIERootPort(unsigned int id, PCIEPort& out,
                                 PCIeIdMatch match = PCIeIdMatch::VendorAndDevice);
    static bool findPCIEEndPoint(unsigned int id, PCIEPort& out);
    static bool findPCIEUpstream(unsigned int id, PCIEPort& out, PCIeIdMatch match = PCIeIdMatch::VendorAndDevice);
    static bool findPCIEDownstream(unsigned int id, PCIEPort& out, const PCIEPort* parent,
                                   PCIeIdMatch match = PCIeIdMatch::VendorAndDevice);
    static void enterSecondaryBusReset(PCIEPort bridge);
    static void exitSecondaryBusReset(PCIEPort bridge);
    // Writes the dword index of the capability; throws when there is none.
    static void getCapabilityIndexFromPCIeConfigSpace(unsigned int bus, unsigned int device, unsigned int function,
                                                      unsigned int capabilityId, unsigned int* index);
    // A register of the function's PCI Express capability, 0 without one.
    std::uint32_t getCapability(unsigned int bus, unsigned int device, unsigned int function,
                                unsigned int dwordOffset, unsigned int deviceId);
    std::uint32_t getDeviceVendorID(unsigned int bus, unsigned int device, unsigned int function);

    // Append (not clear) the router's PCIe down / up adapters.
    static void getPCIeDownAdapters(const CSafeString& router, std::vector<std::uint8_t>* out);
    static void getPCIeUpAdapters(const CSafeString& router, std::vector<std::uint8_t>* out);
    // The PCIe down adapter at the position of the connected port; 255 when none.
    static std::uint8_t findPairedPCIeAdapter(const CSafeString& router, std::vector<std::uint8_t>* downAdapters);
    static void getPCIeAdaptersForTest(SETUP_TYPE type, const CSafeString& rut,
                                       std::vector<std::uint8_t>* adaptersUnderTest,
                                       std::vector<std::uint8_t>* downAdapters);
    // The host-side function of the adapter from the PCIe mapping router operation.
    static PCIEPort getPCIeDownstreamEntry(unsigned char adapter, const CSafeString& router);

    // A folder chosen by the operator, empty when none.
    static CSafeString showMessageWindowEnterDumpPath();
    // Throws "No generator batch file selected." when none is chosen.
    static CSafeString showMessageWindowEnterBatPath();
    static void showMessageWindowWithInfo(const CSafeString& text);
    // Bus, device and function typed in; throws "No PCIe port selected." on Quit.
    static PCIEPort showMessageWindowEnterBDF();

    // The PCI segment of the host's PCIe hierarchy; tests set it before they build the object.
    static std::uint16_t m_PCIEDownstreamSegmentNum;

    SETUP_TYPE m_setupType;
    // Not owned.
    CVendorInfoFile* m_vif;
    CFormatInfo m_infoFormat;
    CSafeString m_topologyId;
    CSafeString m_compliantTopologyId;
    std::vector<std::uint8_t> m_pcieDownAdapters;
    std::vector<std::uint8_t> m_adaptersUnderTest;
    bool m_pathUp;
    PCIEPort m_entryUnderTest;
    // 255: none.
    std::uint8_t m_testedAdapter;
    EUSB4Version m_usb4Version;
    TunnelingAdapters m_pathAdapters;
    TunnelingAdapters m_hostHopAdapters;
};
