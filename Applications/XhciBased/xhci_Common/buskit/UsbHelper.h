#pragma once
// CUsbHelper: the service helper of USB test suites, base of the xHCI and
// USB4 helpers. It holds the suite's test pointers, checks them, logs return
// codes and requirement failures, and names descriptors.
#include "buskit/LogAssert.h"
#include "buskit/ReturnCode.h"
#include "conformkit/state/ServiceHelper.h"
#include "groundwork/SafeString.h"
#include "buskit/UsbDescriptors.h"

#include <cstdint>
#include <string>
#include <utility>

class CTestServices;
class CDevice;

// The test pointers of a suite; owned by whoever creates the helper.
struct UsbZelPointers {
    CTestServices* m_pTestServices = nullptr;
    CDevice* m_pDevice = nullptr;
    // The device under test's USB release number, as device selection read it.
    std::uint16_t m_bcdUSB = 0;
};

class CUsbHelper : public ZelHelper {
public:
    explicit CUsbHelper(UsbZelPointers* pointers);
    CUsbHelper(const CUsbHelper&) = delete;
    CUsbHelper& operator=(const CUsbHelper&) = delete;
    ~CUsbHelper() override;

    bool ValidatePointers(bool throwOnFailure, TEST_STATUS status) const override;
    virtual bool InitializePointers(CTestServices*& testServices, CDevice*& device, bool throwOnFailure,
                                    TEST_STATUS status) const;
    virtual void LogValidatePointerFail(TEST_STATUS status, const basic_sv_wrapper<char>& text) const;
    virtual void SetDevice(CDevice* device);
    virtual CDevice* GetDevice() const;
    virtual CTestServices* GetTestServices() const;

    // The suite's test pointers the helper was made over; null when none.
    UsbZelPointers* Pointers() const { return m_pPointers; }
    void Reinitialize() {}
    bool ValidatePointersDUTOptional(bool throwOnFailure, TEST_STATUS status) const;
    TEST_STATUS ValidatePointerFail(TEST_STATUS status) const;

    bool PrintErrorDetail(RETURN_CODE code, TEST_STATUS status);
    void DoLogAssert(TEST_STATUS status, unsigned int index, const ZelAssertionNumbers* numbers,
                     const char* const* texts) const;
    bool StallExpectedDiagnostic(RETURN_CODE code, TEST_STATUS status);
    static void OutputProgressMarker(unsigned int step, unsigned int stepsPerLine, const char* operation,
                                     unsigned int printLevel);

    // Descriptor labels. They read only bytes inside each descriptor's
    // bLength; a descriptor too short for its label is labelled as short.
    static std::string GenerateDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor,
                                               ZEL_USB_INTERFACE_DESCRIPTOR* interface, ZELE_USB_DEVICE_SPEED speed);
    static std::pair<bool, std::string> GenerateUACDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor,
                                                                   unsigned char interfaceSubClass,
                                                                   unsigned char interfaceProtocol);
    static std::pair<bool, std::string> GenerateUVCDescriptorLabel(const ZEL_USB_COMMON_DESCRIPTOR& descriptor,
                                                                   unsigned char interfaceSubClass);
    static std::pair<bool, std::string> GenerateBOSCapabilityDescriptorLabel(
        const ZEL_USB_COMMON_DESCRIPTOR& descriptor);
    static const char* GetEpTypeString(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint, ZELE_USB_DEVICE_SPEED speed);
    static CSafeString GetEpIntervalString(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint, ZELE_USB_DEVICE_SPEED speed);
    static const char* GetEpDirString(const ZEL_USB_ENDPOINT_DESCRIPTOR& endpoint);

private:
    UsbZelPointers* m_pPointers;
};

// Creates a USB helper on pointers (null allowed) and makes it the current helper.
void InitUsbHelper(UsbZelPointers* pointers);
// True when the current helper is a USB helper (or derived from one).
bool UsbHelperCreated();
// The current helper as a USB helper; throws when there is none or it is another kind.
CUsbHelper& UsbHelper();
// What a getter of a family's helper does when the current helper is of
// another kind: a stack trace at the Detailed level, then an abort-status
// ZelRunTimeException "INTERNAL ERROR - <family> ZelHelper does not exist.".
[[noreturn]] void ThrowHelperMissing(const char* family);
