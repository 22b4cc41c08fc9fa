#pragma once
// CXhciHelper: the service helper of every xHCI-based suite, and the base of
// the USB4 helper. Tests reach the device under test, the test services and
// the host controller through it; it reads and checks the device's
// descriptors, logs requirement failures, and restores the device's state.
// Its virtual operations keep their order: a derived helper relies on it.
#include "buskit/UsbHelper.h"
#include "hostchecks/requirements/RequirementTables.h"
#include "hostprobe/device/XhciDevice.h"
#include "hostprobe/engine/EnumerationTypes.h"
#include "hostprobe/services/XhciTestServices.h"

#include <cstdint>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

class CAsyncControlTransferMgr;
class CDescriptorRange;
class CDriverEvent;
class CEndPoint;
class CPort;
struct FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR;
struct FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_SPEED;
struct FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR;
struct ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR;
struct ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR;
struct ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR;
class CTestDeviceEndPoint;
class CXhciHIDDevice;
class CXhciHubDevice;
class CXhciTestDevice;
struct ZEL_USB_30_HUB_DESCRIPTOR;

// The link states of a USB 3 port.
enum ZELE_HUB_PORT_LINK_STATE : std::uint8_t {
    LinkStateU0 = 0,
    LinkStateU1 = 1,
    LinkStateU2 = 2,
    LinkStateU3 = 3,
    LinkStateDisabled = 4,
    LinkStateRxDetect = 5,
    LinkStateInactive = 6,
    LinkStatePolling = 7,
    LinkStateRecovery = 8,
    LinkStateHotReset = 9,
    LinkStateCompliance = 10,
    LinkStateLoopback = 11,
    LinkStateResume = 15,
};

// The kind of an asynchronous driver notification.
enum ZEL_ENotificationType : std::uint8_t {
    NotificationDevice = 0,
    NotificationPortStatusChange = 1,
};

class CXhciHelper : public CUsbHelper {
public:
    // With pointers whose test services exist, reads the current host controller's identity.
    explicit CXhciHelper(UsbZelPointers* pointers);
    ~CXhciHelper() override;

    // The helper's virtual operations, in their fixed order.
    bool InitializePointers(CTestServices*& testServices, CDevice*& device, bool deviceOptional,
                            TEST_STATUS status) const override;
    void SetDevice(CDevice* device) override;
    CXhciDevice* GetDevice() const override;
    CXhciTestServices* GetTestServices() const override;
    // 0, or 0x80000000 when the device cannot tell, or 0x40000000 for a null count.
    virtual RETURN_CODE GetNumberOfConfigurations(unsigned char* count, bool otherSpeed);
    virtual RETURN_CODE GetNumberOfConfigurationDeviceSupports(unsigned char* count, bool otherSpeed);
    // bConfigurationValue of the configuration at index (a 9-byte read); 0x8000400B for a short read.
    virtual RETURN_CODE GetConfigValueForConfigIndex(unsigned char index, unsigned char* value);

    // The device under test as its own class; null when it is another one.
    CXhciHIDDevice* GetHidDevice() const;
    CXhciHubDevice* GetHub() const;
    CXhciTestDevice* GetComplianceTestDevice() const;

    // The host controller read at construction.
    std::uint16_t HostVendorID() const { return m_HostVendorID; }
    std::uint16_t HostDeviceID() const { return m_HostDeviceID; }
    std::uint8_t HostRevision() const { return m_HostRevision; }
    std::uint16_t HostXhciVersion() const { return m_HostXhciVersion; }

    // Where the device under test hangs; 0/0 without one. Every SetDevice saves it.
    std::uint32_t SaveDeviceLocation();
    void GetDeviceLocation(unsigned char& rootPort, unsigned int& routeString) const;
    // bcdUSB read from the device under test's descriptor.
    RETURN_CODE BCDUSBofDevice(std::uint16_t* bcd);
    // bcdUSB that device selection recorded; 0 without a pointer record.
    std::uint16_t BCDUSBofDevice() const;
    RETURN_CODE CloseAllDUTEndPoints();
    // Whether hub hangs below the device under test (a hub) on the same root port.
    bool IsThisHubDS(CXhciHubDevice* hub) const;

    // Requirement logging; the one-argument forms log under the fail status.
    void LogAssertUsb2Ch9(TEST_STATUS status, EUsb2_Chapter9_Assertions index) const;
    void LogAssertUsb2Ch9(EUsb2_Chapter9_Assertions index) const;
    void LogAssertUsb2Hub(TEST_STATUS status, EUsb2_Hub_Assertions index) const;
    void LogAssertUsb2Hub(EUsb2_Hub_Assertions index) const;
    void LogAssertUsb3Ch9(TEST_STATUS status, EUsb3_Chapter9_Assertions index) const;
    void LogAssertUsb3Ch9(EUsb3_Chapter9_Assertions index) const;
    void LogAssertUsb3Hub(TEST_STATUS status, EUsb3_Hub_Assertions index) const;
    void LogAssertUsb3Hub(EUsb3_Hub_Assertions index) const;

    // Descriptor reading. A full block is the caller's, freed with CMemWrapper::ReleaseMemory.
    RETURN_CODE DoGetFullConfigDescriptor(unsigned char index, ZEL_USB_CONFIGURATION_DESCRIPTOR** out,
                                          bool otherSpeed);
    RETURN_CODE GetFullConfigDescriptor(unsigned char index, ZEL_USB_CONFIGURATION_DESCRIPTOR** out);
    RETURN_CODE GetFullOtherSpeedConfigDescriptor(unsigned char index, ZEL_USB_CONFIGURATION_DESCRIPTOR** out);
    RETURN_CODE GetDeviceDescriptor(ZEL_USB_DEVICE_DESCRIPTOR& descriptor);
    // device null: the device under test; status (may be null) gets the last transfer's result.
    RETURN_CODE GetFullBOSDescriptor(ZEL_USB_BOS_DESCRIPTOR** out, int bcdUSB, CXhciDevice* device,
                                     RETURN_CODE* status);
    bool IsCorrectDeviceSpeed(ZELE_USB_DEVICE_SPEED expected, bool report);
    bool IsCorrectDeviceSpeed(TS_DEVICE_TYPE expected, bool report);
    RETURN_CODE CheckStringDescriptor(unsigned char index, const char* name, bool required);
    bool SkipTest();
    RETURN_CODE DisplayOtherTestsToRun();
    RETURN_CODE GetDriverEventStatus(CDriverEvent& event, bool tolerant);

    // BOS checks: 0, or 0x80000000 when a violation was found (logged with
    // its requirement). The BOS check walks within wTotalLength; the others
    // take a null capability as absent and read within the capability's bLength.
    RETURN_CODE CheckBOSDescriptor(const ZEL_USB_BOS_DESCRIPTOR* bos);
    RETURN_CODE CheckSSDescriptor(const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR* ss, bool& present);
    RETURN_CODE CheckUsb20Extension(const ZEL_USB_DEVICE_CAPABILITY_USB20_EXTENSION_DESCRIPTOR* extension,
                                    bool superSpeedPresent);
    // 0x8000400C for a wrong length.
    RETURN_CODE CheckContainerID(const ZEL_USB_DEVICE_CAPABILITY_CONTAINER_ID_DESCRIPTOR* container,
                                 bool superSpeedPresent);
    RETURN_CODE CheckPlatformDescriptor(const FW_USB_DEVICE_CAPABILITY_PLATFORM_DESCRIPTOR* platform);
    RETURN_CODE CheckSSPlusDescriptor(const FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_USB_DESCRIPTOR* ssp);
    void OutputSublinkSpeedAttribute(const FW_USB_DEVICE_CAPABILITY_SUPERSPEEDPLUS_SPEED& attribute) const;
    RETURN_CODE CheckPTMDescriptor(const ZEL_USB_DEVICE_CAPABILITY_PTM_DESCRIPTOR* ptm);

    // Names of codes, and interface classes.
    static const char* GetLinkStateString(ZELE_HUB_PORT_LINK_STATE state);
    void PrintLinkState(ZELE_HUB_PORT_LINK_STATE state) const;
    void GetPortStatusAndPrintLinkState(CPort* port) const;
    static const char* GetDriverNotificationTypeString(ZEL_ENotificationType type);
    static const char* GetDevNotificationSubTypeString(unsigned char subType);
    static const char* GetNotificationTypeString(unsigned char type);
    static const char* GetDeviceStateName(EDeviceState state);
    RETURN_CODE HandleInterfaceClassType(const ZEL_USB_INTERFACE_DESCRIPTOR* interface) const;
    bool HandleInterfaceSubClassAndProtocolNames(const ZEL_USB_INTERFACE_DESCRIPTOR* interface) const;
    // In debug mode asks for a port from 1 to highest; otherwise takes the default.
    unsigned char SelectPortNumber(unsigned char defaultPort, unsigned char highestPort) const;
    // The first interface of every USB function of a configuration.
    RETURN_CODE GetListOfAllInterfaces(unsigned char configIndex, std::vector<unsigned char>& interfaces);

    // Device state and recovery.
    RETURN_CODE SetUserConfiguration(unsigned char value, bool stallExpected);
    RETURN_CODE GetUserConfiguration(unsigned char* value);
    RETURN_CODE SetUserIsochDelay(std::uint16_t delayNs);
    RETURN_CODE SetDeviceToDefaultState();
    RETURN_CODE SetDeviceAddressedState();
    RETURN_CODE ResetRootHubPort();
    RETURN_CODE ReEnumerateAllAndFindDeviceAtRouteString(unsigned char configIndex, unsigned char rootPort,
                                                         unsigned int routeString, TEST_STATUS status);
    RETURN_CODE ReEnumerateAllAndFindDeviceAtRouteString(unsigned char configIndex, TEST_STATUS status);
    RETURN_CODE ReEnumerateAllAndFindHubAtRouteString(unsigned char rootPort, unsigned int routeString,
                                                      TEST_STATUS status);
    RETURN_CODE ReEnumerateAllAndFindHubAtRouteString(TEST_STATUS status);
    RETURN_CODE RecoverDevice(unsigned char configIndex);
    RETURN_CODE CheckIfDeviceIsAlive(unsigned char configIndex);
    RETURN_CODE ResetAndFindDeviceAtRouteString(bool warmReset);
    RETURN_CODE ResetAndFindDeviceAtRouteStringWithConfig(unsigned char configValue, bool warmReset);
    RETURN_CODE ResetAndFindHubAtRouteString(bool warmReset);
    RETURN_CODE GetHubDescriptor(ZEL_USB_30_HUB_DESCRIPTOR& descriptor);

    // The start of a device-framework test: starts it, checks the device's
    // type (or speed) and brings it into the state; 0, 0x90000000 when the
    // test cannot run on this device, or the failure.
    RETURN_CODE InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue, EDeviceState state,
                                        const char* testName, bool byType, TS_DEVICE_TYPE type,
                                        ZELE_USB_DEVICE_SPEED speed);
    RETURN_CODE InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue, EDeviceState state,
                                        const char* testName, TS_DEVICE_TYPE type);
    RETURN_CODE InitializeChapter9Tests(unsigned char* configIndex, unsigned char* configValue, EDeviceState state,
                                        const char* testName, ZELE_USB_DEVICE_SPEED speed);

    // The start of a hub test: a SuperSpeed device brought into the state.
    RETURN_CODE InitializeChapter10Tests(unsigned char* configValue, EDeviceState state, const char* testName);
    // Re-enumerates the port and finds the device at rootPort/routeString; a
    // device under test that sat on or below the port is the one found again
    // at its place afterwards (none when it is gone). Null with the status on failure.
    CXhciDevice* FindNewDeviceBelowPort(RETURN_CODE& status, CPort* port, unsigned char rootPort,
                                        unsigned int routeString, bool warmReset);
    CXhciHubDevice* FindNewHubBelowPort(RETURN_CODE& status, CPort* port, unsigned char rootPort,
                                        unsigned int routeString, bool warmReset);
    // Whether a place (root port and route string) is at or below another.
    static bool IsAtOrBelow(std::uint8_t rootPort, std::uint32_t routeString, std::uint8_t portRootPort,
                            std::uint32_t portRouteString);

    // 3 (Gen1x1) or 4 (Gen2x1) from the device's single SuperSpeedPlus
    // capability (null: the device under test); 0xFFFFFFFF when it cannot tell.
    std::uint32_t GetUSB31MaxSpeedSupported(CXhciDevice* device);
    // The largest link protocol of a SuperSpeedPlus capability's sublink speed
    // attributes, the walk bounded by the count, bLength and length; none without one.
    static std::optional<std::uint32_t> HighestSublinkProtocol(const std::uint8_t* capability, std::size_t length);
    RETURN_CODE DisplayPowerRequirementFromPDDescriptors();
    RETURN_CODE InitializeLinkOrTypeCFunctionalTests(const char* testName);

    // Remote wake, and the loops over the connected ports of the hub under
    // test and of the hubs below it (0 when the device under test is no hub).
    RETURN_CODE SetUTimerForAllDownstreamPorts(ZELE_HUB_PORT_FEATURE_SELECTOR selector, std::uint8_t value,
                                               std::uint8_t second);
    RETURN_CODE ClearChangeBitsForDownstreamHubPorts();
    RETURN_CODE U3ForAllDownstreamPorts(bool suspend);
    // Suspends the device under test, asks the operator to wake it and judges
    // the link and the function wake notification; true when it passed.
    bool PerformRemoteWakeTestUSB3(bool remoteWakeEnabled, bool unused, unsigned char interfaceNumber,
                                   unsigned int timeout, const char* extraText);
    // Returns the interface to normal operation: the disable result, and the
    // bridge's clean-up result (0 without a bridge).
    std::pair<RETURN_CODE, RETURN_CODE> CleanupRemoteWakeUSB3(bool bridge, CDriverEvent& event,
                                                              unsigned char interfaceNumber);

    // A USB Type-C Bridge prepared for remote wake: 0 with its interrupt
    // endpoint and the manager that sent its commands; 0 with neither when
    // the bridge has no PPM; 0x80000000 with neither on failure.
    using BridgeEndpoint = std::unique_ptr<CTestDeviceEndPoint, void (*)(CTestDeviceEndPoint*)>;
    using BridgeManager = std::unique_ptr<CAsyncControlTransferMgr, void (*)(CAsyncControlTransferMgr*)>;
    using TypeCBridgeSetup = std::tuple<RETURN_CODE, BridgeEndpoint, BridgeManager>;
    static TypeCBridgeSetup EmptyBridgeSetup(RETURN_CODE code);
    // The first bridge interface of the configuration at the index.
    TypeCBridgeSetup TypeCBridgeSetupRemoteWakeEnable(unsigned char configIndex);
    // The bridge interface of one interface's range.
    TypeCBridgeSetup TypeCBridgeSetupRemoteWakeEnable(const CDescriptorRange& interface);
    // Finds the device again, prepares the bridge and starts the wait for its notification.
    void InitializeTypeCBridgeForRemoteWakeUSB3(const CDescriptorRange& interface, CDriverEvent& event,
                                                TypeCBridgeSetup& result, void* buffer, std::uint32_t length,
                                                unsigned char configIndex);
    // Starts reading the bridge's notification; cancels the event's I/O when the start fails.
    RETURN_CODE StartWaitForAsyncBridgeNotification(CEndPoint& endpoint, CTSInterface& driver, void* buffer,
                                                    std::uint32_t length, CDriverEvent& event,
                                                    std::uint32_t timeoutMs);
    // Waits for the bridge's notification; the wait's result.
    RETURN_CODE CleanupRemoteWakeTypeCBridge(CDriverEvent& event);

private:
    // Requirements of the USB 3 chapter 9 table by index, each under the fail status.
    void LogAssertUsb3Ch9(std::initializer_list<unsigned> indexes) const;
    // The hub under test and the hubs below it; empty when the device under test is no hub.
    std::vector<CXhciHubDevice*> HubsUnderTest() const;
    // Runs the action on the ports of those hubs, by hub depth; the OR of its results.
    RETURN_CODE ForDownstreamPorts(bool deepestFirst, bool connectedOnly,
                                   const std::function<RETURN_CODE(CPort&)>& action) const;
    bool DeviceUnderTestIsHub() const;

    // Clears the device under test before a re-enumeration, then enumerates the current controller.
    RETURN_CODE ReEnumerateTree(const char* operation, TEST_STATUS status);
    // Re-enumerates the parent port of the device under test to a state; the new device is set.
    RETURN_CODE ResetParentPort(EDeviceState state, bool warmReset, RETURN_CODE& code);

    std::uint16_t m_HostVendorID = 0;
    std::uint16_t m_HostDeviceID = 0;
    std::uint8_t m_HostRevision = 0;
    std::uint16_t m_HostXhciVersion = 0;
    std::uint8_t m_RootPort = 0;
    std::uint32_t m_RouteString = 0;
};

// Makes a new xHCI helper over the pointers (null allowed) the application's
// helper, destroying the one before; it is freed by this library's code.
void InitXhciHelper(UsbZelPointers* pointers);
bool XhciHelperCreated();
// The registered helper; never null: throws when it is not an xHCI helper.
CXhciHelper* XhciHelper();
