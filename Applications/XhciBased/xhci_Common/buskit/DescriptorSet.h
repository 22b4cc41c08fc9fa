#pragma once
// Descriptor ranges that own a copy of their bytes: a configuration
// descriptor with its subordinates, a BOS descriptor with its capabilities.
#include "buskit/DescriptorBuffer.h"
#include "buskit/DescriptorRange.h"
#include "buskit/ReturnCode.h"

#include <cstring>
#include <optional>

template <typename T>
class CDescriptorSet : public CDescriptorRange {
public:
    CDescriptorSet() = default;
    CDescriptorSet(const CDescriptorSet&) = delete;
    CDescriptorSet& operator=(const CDescriptorSet&) = delete;
    ~CDescriptorSet() override { ReleaseBuffer(m_buffer); }

    using CDescriptorRange::Reset;

    // Views a fresh copy of length bytes from source.
    void Reset(void* source, unsigned short length) override
    {
        if (source == nullptr || length == 0) {
            Reset();
            return;
        }
        SetBuffer(m_buffer, static_cast<const unsigned char*>(source), length);
        CDescriptorRange::Reset(m_buffer, length);
    }

    void Reset() override
    {
        CDescriptorRange::Reset(nullptr, 0);
        ReleaseBuffer(m_buffer);
    }

    // These sets read nothing from a device.
    virtual RETURN_CODE DoReadDescriptor() { return RETURN_CODE_FAILED; }

private:
    unsigned char* m_buffer = nullptr;
};

template <typename T>
class CCompoundDescriptorSet : public CDescriptorSet<T> {
public:
    using CDescriptorSet<T>::Reset;

    void Reset(void* source, unsigned short length) override
    {
        CDescriptorSet<T>::Reset(source, length);
        ClearDeviceDescriptor();
    }

    void Reset() override
    {
        CDescriptorSet<T>::Reset();
        ClearDeviceDescriptor();
    }

    virtual RETURN_CODE DoGetDeviceDescriptor() { return RETURN_CODE_FAILED; }

protected:
    void ClearDeviceDescriptor()
    {
        std::memset(&m_deviceDescriptor, 0, sizeof m_deviceDescriptor);
        m_haveDeviceDescriptor = false;
    }

    ZEL_USB_DEVICE_DESCRIPTOR m_deviceDescriptor{};
    bool m_haveDeviceDescriptor = false;
};

class CBOSDescriptorSet : public CCompoundDescriptorSet<ZEL_USB_BOS_DESCRIPTOR> {
public:
    CBOSDescriptorSet() = default;

    std::optional<unsigned short> BcdUsb() const;
    RangeVectPtr GetDescriptorsOfType(unsigned char capabilityType) const;

    ZEL_USB_COMMON_DESCRIPTOR* Get20ExtensionDesc() const;
    ZEL_USB_COMMON_DESCRIPTOR* GetSSDesc() const;
    ZEL_USB_COMMON_DESCRIPTOR* GetContainer() const;
    ZEL_USB_COMMON_DESCRIPTOR* GetPDCap() const;
    ZEL_USB_COMMON_DESCRIPTOR* GetBattery() const;
    ZEL_USB_COMMON_DESCRIPTOR* GetConsumer() const;
    ZEL_USB_COMMON_DESCRIPTOR* GetProvider() const;

    bool SupportsSuperSpeed() const;

private:
    ZEL_USB_COMMON_DESCRIPTOR* FirstOfType(unsigned char capabilityType) const;
};

class CConfigDescriptorSet : public CCompoundDescriptorSet<ZEL_USB_CONFIGURATION_DESCRIPTOR> {
public:
    explicit CConfigDescriptorSet(unsigned char configurationIndex) : m_configurationIndex(configurationIndex) {}

    RangeVectPtr GetInterfaceList() const;
    RangeVectPtr GetFunctionList() const;

private:
    // Which configuration the set was read for; its lists need only the descriptors.
    [[maybe_unused]] unsigned char m_configurationIndex;
};
