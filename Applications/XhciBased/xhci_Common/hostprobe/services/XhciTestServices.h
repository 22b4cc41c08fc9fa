#pragma once
// CXhciTestServices: the one object through which the xHCI command services
// reach the xHCI test services. It opens the compliance driver's instances,
// keeps one host controller current, selects and enumerates controllers and
// hands out devices, hubs, ports and endpoints of the current controller.
#include "buskit/ReturnCode.h"
#include "hostprobe/device/UsbDeviceTypes.h"
#include "hostprobe/device/UsbRequests.h"
#include "hostprobe/engine/EnumerationTypes.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

class CDeviceNode;
class CDevicesAndPorts;
class CDriverEvent;
class CDriverHandles;
class CEndPoint;
class CDevice;
class CHostController;
class CPort;
class CTSInterface;
class CXHCITSInterface;
class CXhciDevice;
class CXhciHubDevice;
class CXhciTestDevice;

class CTestServices {
public:
    CTestServices() = default;
    virtual ~CTestServices();
    CTestServices(const CTestServices&) = delete;
    CTestServices& operator=(const CTestServices&) = delete;

    virtual RETURN_CODE CancelIo(CDriverEvent* event) = 0;
};

class CXhciTestServices : public CTestServices {
public:
    static constexpr std::uint32_t kMaxControllers = 32;

    CXhciTestServices();
    ~CXhciTestServices() override;

    RETURN_CODE CancelIo(CDriverEvent* event) override;

    // Stack and controllers.
    RETURN_CODE SelectStack(TS_STACK_NAME stack, std::uint8_t expectedCount);
    void FreeHosts();
    std::uint32_t GetNoOfControllers() const;
    RETURN_CODE GetNumberOfHC(std::uint32_t* count) const;
    CHostController* FindFirstHC();
    CHostController* FindNextHC();
    void SetCurrentTSInterface(std::uint32_t index) { m_CurrentIndex = index; }
    std::uint32_t GetCurrentIndex() const { return m_CurrentIndex; }
    std::uint32_t GetFirstSelectedIndex() const { return m_FirstSelected; }
    std::uint32_t GetSecondSelectedIndex() const { return m_SecondSelected; }
    CTSInterface* GetTSInterface() const;
    CXHCITSInterface* GetXhciTSInterface() const;
    CHostController* GetCurrentHostController() const;
    CDeviceNode* GetRoot() const;
    bool CurrentHostIsPCIEnumerated() const;
    RETURN_CODE EnableMultiTTEnumeration();
    RETURN_CODE DisableMultiTTEnumeration();
    bool IsThisDeviceAlreadyEnumerated() const { return false; }
    static const char* GetStatusDetail(RETURN_CODE code);

    // Selection and enumeration.
    RETURN_CODE SelectHostController(CHostController* hc, EnumType mode, PromptConnectType prompt,
                                     std::uint32_t timeoutMs);
    RETURN_CODE Enumerate(EnumType mode, PromptConnectType prompt, std::uint32_t timeoutMs);
    RETURN_CODE SelectHostControllerNoEnum(CHostController* hc);
    RETURN_CODE SelectDualHostControllers(CHostController* first, CHostController* second, EnumType mode);
    RETURN_CODE SelectHub(CXhciHubDevice* hub);
    RETURN_CODE SelectPort(std::uint8_t port);
    // Re-enumeration frees the port's old subtree. These two rebuild the arrays
    // right after it; a port re-enumerated directly (CPort::ReEnumerate) needs
    // a BuildDeviceArray before the arrays are walked again.
    // Re-enumerates a hub port to the configured state.
    CXhciDevice* ReEnumeratePort(CXhciHubDevice* hub, std::uint8_t port, RETURN_CODE* result);
    // Re-enumerates a port of the current controller (root or hub port).
    CXhciDevice* ReEnumeratePort(CPort* port, EDeviceState state, RETURN_CODE* result, bool warmReset, bool noReset);
    // Device arrays. Building first drops a selected hub or array root that is
    // no longer in the current tree, so a re-enumeration leaves nothing stale.
    void BuildDeviceArray();
    void AddDeviceToArray(CDeviceNode* node, std::uint8_t depth);
    void RemoveDeviceFromArray(CDeviceNode* node);
    void PrintDeviceArray();
    CXhciHubDevice* FindFirstHub();
    CXhciHubDevice* FindNextHub();
    CXhciDevice* FindFirstDevice(TS_DEVICE_TYPE wanted);
    CXhciDevice* FindNextDevice();
    CXhciTestDevice* FindFirstMUTT();
    CXhciTestDevice* FindNextMUTT();
    static bool DoesDeviceTypeMatch(TS_DEVICE_TYPE wanted, TS_DEVICE_TYPE type);
    CXhciDevice* FindDevice(std::uint16_t vid, std::uint16_t pid, std::uint16_t serialIndex);
    CXhciDevice* FindDevice(std::uint8_t rootPort, std::uint32_t routeString);
    CPort* FindPort(std::uint32_t rootPort, std::uint32_t routeString);
    CPort* GetParentPortForDevice(CXhciDevice* device);
    CPort* GetRootPortForDevice(CXhciDevice* device);
    CPort* GetRootPortForPort(CPort* port);
    std::uint32_t GetDeviceCount() const;
    std::uint32_t GetHubCount() const;

    // Endpoints of compliance test devices.
    CEndPoint* GetFirstEndPoint();
    CEndPoint* GetNextEndPoint();
    RETURN_CODE GetEndPoint(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed, EUsbDirection direction,
                            std::uint32_t required, CEndPoint** out, bool loopBack, std::uint8_t burst,
                            std::uint8_t mult);
    RETURN_CODE GetLoopBackPair(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed, std::uint32_t required,
                                CEndPoint** first, CEndPoint** second, std::uint8_t burst, std::uint8_t mult);
    RETURN_CODE GetEndPointOnDevice(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed, std::uint8_t direction,
                                    std::uint32_t required, CEndPoint** out, CDevice* device, bool loopBack,
                                    std::uint8_t burst, std::uint8_t mult);

private:
    // False (and the entry written when asked) on a thread other than the owner's.
    bool OnOwnerThread(const char* operation, bool writeEntry) const;
    void WriteThreadEntry(const char* operation) const;
    CDevicesAndPorts* CurrentRecord() const;
    // The index of hc among the controllers, or -1.
    int IndexOf(const CHostController* hc) const;
    // Makes hc the current and both selected controllers, after the checks every selection makes.
    RETURN_CODE Select(const char* operation, CHostController* hc);
    // Points the current record at the controller's new tree and rebuilds the arrays.
    void ResetRecordToTree();
    void DropFreedRoots();
    CEndPoint* OfferEndPoint(bool first);
    RETURN_CODE SearchEndPoint(TS_USB_ENDPOINT_TYPE type, ZELE_USB_DEVICE_SPEED speed, EUsbDirection direction,
                               std::uint32_t required, CEndPoint** out, bool loopBack, std::uint8_t burst,
                               std::uint8_t mult, const std::uint8_t* deviceAddress);

    std::array<std::unique_ptr<CDevicesAndPorts>, kMaxControllers> m_Records;
    TS_DEVICE_TYPE m_WantedType = TS_DEVICE_TYPE_NONE;
    std::mutex m_EndpointMutex;
    std::thread::id m_Owner;
    TS_STACK_NAME m_SelectedStack = TS_STACK_NONE;
    std::unique_ptr<CDriverHandles> m_Handles;
    // Interfaces before controllers: a controller's tree needs its interface while it is freed.
    std::array<std::unique_ptr<CXHCITSInterface>, kMaxControllers> m_Interfaces;
    std::array<std::unique_ptr<CHostController>, kMaxControllers> m_Controllers;
    std::uint32_t m_HcIterator = 0;
    std::uint32_t m_CurrentIndex = 0;
    std::uint32_t m_ReferenceCount = 1;
    std::uint32_t m_FirstSelected = 0;
    std::uint32_t m_SecondSelected = 0;
};
