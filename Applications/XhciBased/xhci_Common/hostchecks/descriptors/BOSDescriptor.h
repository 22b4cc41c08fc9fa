#pragma once
// CBOSDescriptor: a device's BOS descriptor set, read once and cut into its
// device capabilities. Capabilities are pointers into the reader's own copy,
// valid until the next read or reset.
#include "buskit/DescriptorRange.h"
#include "buskit/ReturnCode.h"
#include "buskit/UsbDescriptors.h"

#include <cstdint>
#include <optional>

class CXhciDevice;

class CBOSDescriptor {
public:
    CBOSDescriptor();
    virtual ~CBOSDescriptor();
    CBOSDescriptor(const CBOSDescriptor&) = delete;
    CBOSDescriptor& operator=(const CBOSDescriptor&) = delete;

    // Another device drops everything read.
    void SetDevice(CXhciDevice* device)
    {
        if (device != m_pDevice)
            ResetDescriptorPointers();
        m_pDevice = device;
    }
    CXhciDevice* GetDevice() const { return m_pDevice; }

    // The device descriptor, then the BOS set; on success the BOS bytes read.
    RETURN_CODE ReadDescriptors();
    // A BOS set (and a device descriptor, may be null) from the caller; 0x80000000 for a null set.
    RETURN_CODE SetDescriptors(const void* bos, const ZEL_USB_DEVICE_DESCRIPTOR* deviceDescriptor);
    void Clear();
    void ResetDescriptorPointers();
    void ResetDeviceDescriptorPointer();
    void ResetBOSDescriptorPointers();
    void ResetCapabilityDescriptorPointers();

    // The copy of the device descriptor read; null before a read.
    const ZEL_USB_DEVICE_DESCRIPTOR* GetDeviceDescriptor() const { return m_pDeviceDescriptor; }
    // bcdUSB of the device descriptor read; none before a read.
    std::optional<std::uint16_t> BcdUsb() const;
    const CDescriptorRange& GetRange() const { return m_Range; }

    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* Get20ExtensionDesc() const { return m_p20Extension; }
    const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR* GetSSDesc() const { return m_pSS; }
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* GetContainer() const { return m_pContainerID; }
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* GetPDCap() const { return m_pPDCap; }
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* GetBattery() const { return m_pBattery; }
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* GetConsumer() const { return m_pConsumer; }
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* GetProvider() const { return m_pProvider; }
    // Whether the SuperSpeed USB capability offers 5 Gb/s operation.
    bool SupportsSuperSpeed() const;

    std::uint8_t Count(std::uint8_t capabilityType) const;
    CDescriptorRangeIterator FindFirst(std::uint8_t capabilityType) const;
    CDescriptorRangeIterator FindNext(CDescriptorRangeIterator position, std::uint8_t capabilityType) const;
    // One sub-range per capability of the type, each up to the next one.
    CDescriptorRange::RangeVectPtr GetDescriptorsOfType(std::uint8_t capabilityType) const;

private:
    void ParseBOSDescriptors();

    CXhciDevice* m_pDevice = nullptr;
    ZEL_USB_DEVICE_DESCRIPTOR* m_pDeviceDescriptor = nullptr;
    std::uint8_t* m_pBOS = nullptr;
    std::uint16_t m_BOSLength = 0;
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* m_p20Extension = nullptr;
    const ZEL_USB_SUPERSPEED_USB_CAPABILITY_DESCRIPTOR* m_pSS = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* m_pContainerID = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* m_pPDCap = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* m_pBattery = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* m_pConsumer = nullptr;
    const ZEL_USB_DEVICE_CAPABILITY_DESCRIPTOR* m_pProvider = nullptr;
    CDescriptorRange m_Range;
};
