#include "buskit/DebugCapabilities.h"

#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"
#include "buskit/BuiltInDescriptors.h"
#include "groundwork/Clock.h"
#include "groundwork/DoThrow.h"

#include <array>
#include <chrono>

CUSBDebugCapabilities* sTheUsbDebugCapabilitiesObject = nullptr;

namespace {

bool BoolSetting(const char* name)
{
    bool value = false;
    if (CAppSettings* settings = CAppState::AppSettings(); settings != nullptr)
        settings->GetAppSetting(name, value, ScopeUserApplication);
    return value;
}

// A non-zero unsigned decimal setting; missing or unreadable reads as false.
bool NonZeroSetting(const char* name)
{
    CAppSettings* settings = CAppState::AppSettings();
    std::uint64_t value = 0;
    return settings != nullptr && settings->DoGetAppSettingInt(name, value, ScopeUserApplication, 10) && value != 0;
}

} // namespace

CUSBDebugCapabilities& CUSBDebugCapabilities::GetUsbDebugCapabilities()
{
    if (sTheUsbDebugCapabilitiesObject == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal Error: NULL USBDebugCapabilities object.");
    return *sTheUsbDebugCapabilitiesObject;
}

void CUSBDebugCapabilities::SetupUsbDebugCapabilities()
{
    if (sTheUsbDebugCapabilitiesObject == nullptr)
        sTheUsbDebugCapabilitiesObject = new CUSBDebugCapabilities();
}

void CUSBDebugCapabilities::CleanupUsbDebugCapabilities()
{
    delete sTheUsbDebugCapabilitiesObject;
    sTheUsbDebugCapabilitiesObject = nullptr;
}

CUSBDebugCapabilities::CUSBDebugCapabilities() { Initialize(); }

void CUSBDebugCapabilities::Initialize()
{
    m_NoUsbInteraction = BoolSetting("NoUsbInteraction");
    if (m_NoUsbInteraction) {
        m_AllDescriptorsHardCoded = m_DevDescHardCoded = m_BOSDescHardCoded = m_ConfigDescHardCoded =
            m_HubDescHardCoded = m_StringDescHardCoded = true;
        return;
    }
    m_AllDescriptorsHardCoded = false;
    m_DevDescHardCoded = BoolSetting("DevDescHardCoded");
    m_BOSDescHardCoded = BoolSetting("BOSDescHardCoded");
    m_ConfigDescHardCoded = BoolSetting("ConfigDescHardCoded");
    m_HubDescHardCoded = BoolSetting("HubDescHardCoded");
    m_StringDescHardCoded = BoolSetting("StringDescHardCoded");
}

const uint8_t* CUSBDebugCapabilities::GetDevDesc() const
{
    return GetDeviceSpeed() <= 2 ? builtin_desc::kDeviceUsb2.data() : builtin_desc::kDeviceUsb3.data();
}

const uint8_t* CUSBDebugCapabilities::GetDevQualDesc() const { return builtin_desc::kDeviceQualifier.data(); }
const uint8_t* CUSBDebugCapabilities::GetBOSDesc() const { return builtin_desc::kBos.data(); }
const uint8_t* CUSBDebugCapabilities::GetUsb2HubDesc() const { return builtin_desc::kUsb2Hub.data(); }
const uint8_t* CUSBDebugCapabilities::GetUsb3HubDesc() const { return builtin_desc::kUsb3Hub.data(); }

const uint8_t* CUSBDebugCapabilities::GetConfigDesc(unsigned char, bool) const
{
    return builtin_desc::kConfiguration.data();
}

const uint8_t* CUSBDebugCapabilities::GetStringDesc(unsigned char index, unsigned short) const
{
    if (index == 0)
        return builtin_desc::kLanguageIds.data();
    const auto lookup = [index](const auto& table) -> const uint8_t* {
        return index <= table.size() ? table[index - 1] : nullptr;
    };
    return GetDeviceSpeed() <= 2 ? lookup(builtin_desc::kStringsUsb2) : lookup(builtin_desc::kStringsUsb3);
}

const uint8_t* CUSBDebugCapabilities::GetFakeDesc(unsigned char type, unsigned char index,
                                                  unsigned short languageId) const
{
    switch (type) {
    case 1: return GetDevDesc();
    case 2: return GetConfigDesc(index, false);
    case 3: return GetStringDesc(index, languageId);
    case 15: return GetBOSDesc();
    case 41: return GetUsb2HubDesc();
    // A SuperSpeed hub request gets the SuperSpeed hub descriptor.
    case 42: return GetUsb3HubDesc();
    default: return nullptr;
    }
}

bool CUSBDebugCapabilities::NeedFakeDescriptor(unsigned char type) const
{
    if (m_AllDescriptorsHardCoded)
        return true;
    switch (type) {
    case 1: return m_DevDescHardCoded;
    case 2: return m_ConfigDescHardCoded;
    case 3: return m_StringDescHardCoded;
    case 15: return m_BOSDescHardCoded;
    case 41:
    case 42: return m_HubDescHardCoded;
    default: return false;
    }
}

CUSBDebugCapabilitiesJanitor::CUSBDebugCapabilitiesJanitor(bool own) : m_own(own)
{
    if (m_own)
        CUSBDebugCapabilities::SetupUsbDebugCapabilities();
}

CUSBDebugCapabilitiesJanitor::~CUSBDebugCapabilitiesJanitor()
{
    if (m_own)
        CUSBDebugCapabilities::CleanupUsbDebugCapabilities();
}

CUSBDebugCapabilities& GetUsbDebugCaps() { return CUSBDebugCapabilities::GetUsbDebugCapabilities(); }

namespace {

// A flag of the mode object; false without one.
bool Flag(bool (CUSBDebugCapabilities::*flag)() const)
{
    return sTheUsbDebugCapabilitiesObject != nullptr && (sTheUsbDebugCapabilitiesObject->*flag)();
}

} // namespace

bool DebugCapNoUsb() { return Flag(&CUSBDebugCapabilities::NoUsbInteraction); }
bool DebugCapRequiresUsb() { return !DebugCapNoUsb(); }
bool DebugCapAllDescHardCoded() { return Flag(&CUSBDebugCapabilities::AllDescriptorsHardCoded); }
bool DebugCapDevDescHardCoded() { return Flag(&CUSBDebugCapabilities::DevDescHardCoded); }
bool DebugCapBOSDescHardCoded() { return Flag(&CUSBDebugCapabilities::BOSDescHardCoded); }
bool DebugCapConfigDescHardCoded() { return Flag(&CUSBDebugCapabilities::ConfigDescHardCoded); }
bool DebugCapStringDescHardCoded() { return Flag(&CUSBDebugCapabilities::StringDescHardCoded); }
bool DebugCapHubDescHardCoded() { return Flag(&CUSBDebugCapabilities::HubDescHardCoded); }

bool DebugCapNeedFakeDescriptor(unsigned char type)
{
    return sTheUsbDebugCapabilitiesObject != nullptr && sTheUsbDebugCapabilitiesObject->NeedFakeDescriptor(type);
}

const uint8_t* DebugCapGetFakeDesc(unsigned char type, unsigned char index, unsigned short languageId)
{
    return sTheUsbDebugCapabilitiesObject != nullptr
               ? sTheUsbDebugCapabilitiesObject->GetFakeDesc(type, index, languageId)
               : nullptr;
}

const uint8_t* DebugCapGetFakeConfigDesc(unsigned char index, bool otherSpeed)
{
    return sTheUsbDebugCapabilitiesObject != nullptr ? sTheUsbDebugCapabilitiesObject->GetConfigDesc(index, otherSpeed)
                                                     : nullptr;
}

uint32_t DebugCapGetDeviceSpeed() { return CUSBDebugCapabilities::kFakeDeviceSpeed; }

bool UseCustomConfigDescriptor() { return NonZeroSetting("UseCustomDescriptor"); }

bool IsBinaryCustomConfigDescriptorFile()
{
    return UseCustomConfigDescriptor() && NonZeroSetting("CustomDescriptorBinary");
}

void SuperMUTTControlTransferDelay() { Clock::sleep_for(std::chrono::microseconds(1)); }
