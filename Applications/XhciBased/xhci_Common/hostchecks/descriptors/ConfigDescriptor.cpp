#include "hostchecks/descriptors/ConfigDescriptor.h"

#include "buskit/DebugCapabilities.h"
#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/MemWrapper.h"
#include "hostchecks/common/DescriptorGetters.h"
#include "hostchecks/helper/XhciHelper.h"

#include <cstring>

namespace {

std::uint16_t TotalLengthOf(const void* header)
{
    const auto* bytes = static_cast<const std::uint8_t*>(header);
    return static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
}

const char* OtherSpeedText(bool otherSpeed) { return otherSpeed ? "Other Speed " : ""; }

} // namespace

const std::function<bool(ZEL_USB_COMMON_DESCRIPTOR&)> CConfigDescriptor::m_InterfacePredicate = InterfacePredicate;

CConfigDescriptor::CConfigDescriptor(std::uint8_t configIndex, bool otherSpeed)
    : m_ConfigIndex(configIndex), m_OtherSpeed(otherSpeed)
{
    Log().Write(TEST_STATUS_PASS, Verbose, "Created Configuration Descriptor Object: index = 0x%02X, other speed = %s",
                configIndex, otherSpeed ? "TRUE" : "FALSE");
}

CConfigDescriptor::CConfigDescriptor(const CConfigDescriptor& other)
    : m_ConfigIndex(other.m_ConfigIndex), m_OtherSpeed(other.m_OtherSpeed)
{
    CopyFrom(other);
}

CConfigDescriptor& CConfigDescriptor::operator=(const CConfigDescriptor& other)
{
    if (this != &other) {
        Reset();
        m_ConfigIndex = other.m_ConfigIndex;
        m_OtherSpeed = other.m_OtherSpeed;
        CopyFrom(other);
    }
    return *this;
}

CConfigDescriptor::~CConfigDescriptor() { Reset(); }

void CConfigDescriptor::CopyFrom(const CConfigDescriptor& other)
{
    m_pDevice = other.m_pDevice;
    if (other.m_pDeviceDescriptor != nullptr)
        m_pDeviceDescriptor = new ZEL_USB_DEVICE_DESCRIPTOR(*other.m_pDeviceDescriptor);
    if (other.m_pConfiguration != nullptr)
        Keep(other.m_pConfiguration, other.m_TotalLength);
    m_TotalLength = other.m_TotalLength;
}

void CConfigDescriptor::Keep(const void* bytes, std::uint16_t length)
{
    m_pConfiguration = static_cast<std::uint8_t*>(CMemWrapper::AllocateMemory(length, true));
    if (m_pConfiguration != nullptr)
        std::memcpy(m_pConfiguration, bytes, length);
    m_Range.Reset(m_pConfiguration, m_pConfiguration != nullptr ? length : 0);
    m_pFunction = reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(m_pConfiguration);
}

void CConfigDescriptor::Reset()
{
    delete m_pDeviceDescriptor;
    m_pDeviceDescriptor = nullptr;
    void* block = m_pConfiguration;
    CMemWrapper::ReleaseMemory(block);
    m_pConfiguration = nullptr;
    m_pFunction = nullptr;
    m_Range.Reset();
}

void CConfigDescriptor::Clear()
{
    if (m_pDevice != nullptr)
        Reset();
    m_pDevice = nullptr;
}

RETURN_CODE CConfigDescriptor::ReadDescriptors(std::uint16_t length)
{
    CXhciHelper& helper = *XhciHelper();
    Reset();
    if (DebugCapRequiresUsb() && m_pDevice == nullptr) {
        Log().Error("No Device has been set.");
        return 0x80008008u;
    }
    m_pDeviceDescriptor = new ZEL_USB_DEVICE_DESCRIPTOR{};
    RETURN_CODE result =
        ZelCommon_GetDeviceDescriptor(*m_pDeviceDescriptor, m_pDevice, sizeof(ZEL_USB_DEVICE_DESCRIPTOR));
    if (ReturnCodeFailed(result)) {
        Log().Error("Failure getting device descriptor. (Status = 0x%08X)", result);
        Reset();
        return result;
    }

    std::uint8_t* block = nullptr;
    if (length != 0) {
        block = static_cast<std::uint8_t*>(CMemWrapper::AllocateMemory(length, true));
        result = ZelCommon_GetConfigDescriptor(block, length, m_ConfigIndex, m_pDevice, m_OtherSpeed);
    } else {
        ZEL_USB_CONFIGURATION_DESCRIPTOR* full = nullptr;
        result = m_OtherSpeed ? helper.GetFullOtherSpeedConfigDescriptor(m_ConfigIndex, &full)
                              : helper.GetFullConfigDescriptor(m_ConfigIndex, &full);
        block = reinterpret_cast<std::uint8_t*>(full);
    }
    m_pConfiguration = block;
    if (ReturnCodeFailed(result)) {
        Reset();
        Log().Error("Failure getting %sConfiguration descriptor. (Status = 0x%08X)", OtherSpeedText(m_OtherSpeed),
                    result);
        return result;
    }
    Log().Write(TEST_STATUS_PASS, Verbose, "Read %sConfiguration descriptor.", OtherSpeedText(m_OtherSpeed));
    // Bytes read: never more than were asked for (a warning result may say otherwise).
    const std::uint16_t asked = length != 0 ? length : TotalLengthOf(block);
    const std::uint16_t read = static_cast<std::uint16_t>(result & 0xFFFF);
    m_TotalLength = read;
    const std::uint16_t declared = read >= 4 ? TotalLengthOf(block) : 0;
    if (read > asked || (length != 0 ? read > declared : read != declared)) {
        Log().Error("Invalid descriptor length: expected=%u, bytes returned=%u", declared, read);
        Reset();
        return RETURN_CODE_FAILED;
    }
    if (read != 0) {
        m_Range.Reset(m_pConfiguration, read);
        m_pFunction = reinterpret_cast<ZEL_USB_COMMON_DESCRIPTOR*>(m_pConfiguration);
    }
    return result;
}

RETURN_CODE CConfigDescriptor::SetDescriptors(const void* configuration,
                                              const ZEL_USB_DEVICE_DESCRIPTOR* deviceDescriptor)
{
    Reset();
    (void)XhciHelper();
    if (deviceDescriptor != nullptr)
        m_pDeviceDescriptor = new ZEL_USB_DEVICE_DESCRIPTOR(*deviceDescriptor);
    if (configuration == nullptr)
        return RETURN_CODE_FAILED;
    const std::uint16_t total = TotalLengthOf(configuration);
    m_TotalLength = total;
    if (total != 0)
        Keep(configuration, total);
    return 0;
}

RETURN_CODE CConfigDescriptor::SetDescriptors(const ZEL_USB_CONFIGURATION_DESCRIPTOR* configuration,
                                              const ZEL_USB_DEVICE_DESCRIPTOR* deviceDescriptor)
{
    return SetDescriptors(static_cast<const void*>(configuration), deviceDescriptor);
}

std::pair<bool, CDescriptorRangeIterator> CConfigDescriptor::FindFirstInterface(CDescriptorRangeIterator first,
                                                                                CDescriptorRangeIterator last)
{
    return FindInterfaceBegin(first, last);
}

std::pair<bool, CDescriptorRangeIterator> CConfigDescriptor::FindNextInterface(CDescriptorRangeIterator position,
                                                                               CDescriptorRangeIterator last)
{
    if (position == last)
        return {true, last};
    CDescriptorRangeIterator from = position;
    if (m_InterfacePredicate(*from))
        ++from;
    return FindInterfaceBegin(from, last);
}

unsigned CConfigDescriptor::InterfaceCount(CDescriptorRangeIterator first, CDescriptorRangeIterator last)
{
    unsigned count = 0;
    for (auto found = FindFirstInterface(first, last).second; found != last;
         found = FindNextInterface(found, last).second)
        ++count;
    return count;
}

unsigned CConfigDescriptor::InterfaceCount() const { return InterfaceCount(m_Range.begin(), m_Range.ValidUntil()); }

CDescriptorRange CConfigDescriptor::InterfaceRange(CDescriptorRangeIterator position) const
{
    return CDescriptorRange::SubRange(position, m_Range.end(), FindInterfaceBegin, FindInterfaceEnd);
}

CDescriptorRange::RangeVectPtr CConfigDescriptor::GetInterfaceList(const CDescriptorRange& range)
{
    return ::GetInterfaceList(range);
}

CDescriptorRange::RangeVectPtr CConfigDescriptor::GetInterfaceList() const { return GetInterfaceList(m_Range); }

unsigned CConfigDescriptor::FunctionCount() const
{
    return m_Range.Count(start_function(&m_pFunction), end_function(&m_pFunction));
}

CDescriptorRange::RangeVectPtr CConfigDescriptor::GetFunctionList() const
{
    return m_Range.GetSubRanges(start_function(&m_pFunction), end_function(&m_pFunction));
}
