#pragma once
// CConfigDescriptor: one configuration descriptor of a device (or its
// other-speed configuration), read whole and cut into interfaces and USB
// functions. It owns a copy of the bytes; the ranges it hands out stay valid
// until the next read, set or reset. The interface's end finder is buskit's
// FindInterfaceEnd.
#include "buskit/DescriptorRange.h"
#include "buskit/RangeSelectors.h"
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"

#include <cstdint>
#include <functional>

class CXhciDevice;

class CConfigDescriptor {
public:
    CConfigDescriptor(std::uint8_t configIndex, bool otherSpeed);
    CConfigDescriptor(const CConfigDescriptor& other);
    CConfigDescriptor& operator=(const CConfigDescriptor& other);
    virtual ~CConfigDescriptor();

    void SetDevice(CXhciDevice* device) { m_pDevice = device; }
    void ConfigIndex(std::uint8_t index) { m_ConfigIndex = index; }
    const CDescriptorRange& GetRange() const { return m_Range; }
    std::uint16_t TotalLength() const { return m_TotalLength; }

    // length 0 reads the whole descriptor; on success the bytes read.
    RETURN_CODE ReadDescriptors(std::uint16_t length);
    // A configuration block (and a device descriptor, may be null) from the caller; 0x80000000 for a null block.
    RETURN_CODE SetDescriptors(const void* configuration, const ZEL_USB_DEVICE_DESCRIPTOR* deviceDescriptor);
    RETURN_CODE SetDescriptors(const ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration,
                               const ZEL_USB_DEVICE_DESCRIPTOR* deviceDescriptor);
    void Reset();
    void Clear();

    // An interface descriptor with alternate setting 0.
    static const std::function<bool(ZEL_USB_COMMON_DESCRIPTOR&)> m_InterfacePredicate;
    static std::pair<bool, CDescriptorRangeIterator> FindFirstInterface(CDescriptorRangeIterator first,
                                                                        CDescriptorRangeIterator last);
    static std::pair<bool, CDescriptorRangeIterator> FindNextInterface(CDescriptorRangeIterator position,
                                                                       CDescriptorRangeIterator last);
    static unsigned InterfaceCount(CDescriptorRangeIterator first, CDescriptorRangeIterator last);
    unsigned InterfaceCount() const;
    // The interface at or after the position, with everything that belongs to it.
    CDescriptorRange InterfaceRange(CDescriptorRangeIterator position) const;
    static CDescriptorRange::RangeVectPtr GetInterfaceList(const CDescriptorRange& range);
    CDescriptorRange::RangeVectPtr GetInterfaceList() const;
    // USB functions: an interface association with its interfaces, or a lone interface.
    unsigned FunctionCount() const;
    CDescriptorRange::RangeVectPtr GetFunctionList() const;

private:
    void CopyFrom(const CConfigDescriptor& other);
    // Takes a copy of a block of the given length; the range covers it.
    void Keep(const void* bytes, std::uint16_t length);

    CDescriptorRange m_Range;
    ZEL_USB_DEVICE_DESCRIPTOR* m_pDeviceDescriptor = nullptr;
    std::uint8_t* m_pConfiguration = nullptr;
    std::uint8_t m_ConfigIndex;
    bool m_OtherSpeed;
    CXhciDevice* m_pDevice = nullptr;
    std::uint16_t m_TotalLength = 0;
    // The function the function finders found last; they change it even through const walks.
    mutable ZEL_USB_COMMON_DESCRIPTOR* m_pFunction = nullptr;
};
