#pragma once
// Debug-descriptor mode: forbid USB traffic and serve built-in descriptors
// instead of the device's own. One process-wide object, built from settings.
#include <cstdint>

class CUSBDebugCapabilities {
public:
    // Fixed speed of the mode: Gen1x1 in the xHCI services' numbering.
    static constexpr uint32_t kFakeDeviceSpeed = 3;

    static CUSBDebugCapabilities& GetUsbDebugCapabilities();
    static void SetupUsbDebugCapabilities();
    static void CleanupUsbDebugCapabilities();

    CUSBDebugCapabilities();
    CUSBDebugCapabilities(const CUSBDebugCapabilities&) = delete;
    CUSBDebugCapabilities& operator=(const CUSBDebugCapabilities&) = delete;

    void Initialize();

    bool NoUsbInteraction() const { return m_NoUsbInteraction; }
    bool AllDescriptorsHardCoded() const { return m_AllDescriptorsHardCoded; }
    bool DevDescHardCoded() const { return m_DevDescHardCoded; }
    bool BOSDescHardCoded() const { return m_BOSDescHardCoded; }
    bool ConfigDescHardCoded() const { return m_ConfigDescHardCoded; }
    bool StringDescHardCoded() const { return m_StringDescHardCoded; }
    bool HubDescHardCoded() const { return m_HubDescHardCoded; }

    uint32_t GetDeviceSpeed() const { return kFakeDeviceSpeed; }
    const uint8_t* GetDevDesc() const;
    const uint8_t* GetDevQualDesc() const;
    const uint8_t* GetBOSDesc() const;
    const uint8_t* GetUsb2HubDesc() const;
    const uint8_t* GetUsb3HubDesc() const;
    const uint8_t* GetConfigDesc(unsigned char index, bool otherSpeed) const;
    const uint8_t* GetStringDesc(unsigned char index, unsigned short languageId) const;
    const uint8_t* GetFakeDesc(unsigned char type, unsigned char index, unsigned short languageId) const;
    bool NeedFakeDescriptor(unsigned char type) const;

private:
    bool m_NoUsbInteraction = false;
    bool m_AllDescriptorsHardCoded = false;
    bool m_DevDescHardCoded = false;
    bool m_BOSDescHardCoded = false;
    bool m_ConfigDescHardCoded = false;
    bool m_StringDescHardCoded = false;
    bool m_HubDescHardCoded = false;
};

extern CUSBDebugCapabilities* sTheUsbDebugCapabilitiesObject;

// Sets the mode up for its lifetime when told to.
class CUSBDebugCapabilitiesJanitor {
public:
    explicit CUSBDebugCapabilitiesJanitor(bool own);
    ~CUSBDebugCapabilitiesJanitor();
    CUSBDebugCapabilitiesJanitor(const CUSBDebugCapabilitiesJanitor&) = delete;
    CUSBDebugCapabilitiesJanitor& operator=(const CUSBDebugCapabilitiesJanitor&) = delete;

private:
    bool m_own;
};

CUSBDebugCapabilities& GetUsbDebugCaps();

// Answers without a mode object: false, null or 0 (the speed is always 3).
extern "C" {
bool DebugCapNoUsb();
bool DebugCapRequiresUsb();
bool DebugCapAllDescHardCoded();
bool DebugCapDevDescHardCoded();
bool DebugCapBOSDescHardCoded();
bool DebugCapConfigDescHardCoded();
bool DebugCapStringDescHardCoded();
bool DebugCapHubDescHardCoded();
bool DebugCapNeedFakeDescriptor(unsigned char type);
const uint8_t* DebugCapGetFakeDesc(unsigned char type, unsigned char index, unsigned short languageId);
const uint8_t* DebugCapGetFakeConfigDesc(unsigned char index, bool otherSpeed);
uint32_t DebugCapGetDeviceSpeed();

// Custom configuration descriptor settings.
bool UseCustomConfigDescriptor();
bool IsBinaryCustomConfigDescriptorFile();
// The pause after a control transfer to the SuperMUTT test device.
void SuperMUTTControlTransferDelay();
}
