#include "hostprobe/services/XhciTestServices.h"

#include "conformkit/log/Logger.h"
#include "conformkit/state/AppState.h"
#include "groundwork/DoThrow.h"
#include "groundwork/ZelException.h"
#include "hostprobe/engine/XhciTSInterface.h"
#include "hostprobe/hub/XhciHubDevice.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/services/DevicesAndPorts.h"
#include "hostprobe/tree/DeviceNode.h"
#include "hostprobe/tree/HostController.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "kernelgate/KernelGate.h"

#include <functional>

namespace {

constexpr std::uint32_t kDualEnumerationTimeoutMs = 15000;

std::uint64_t ThreadNumber(std::thread::id id) { return std::hash<std::thread::id>{}(id); }

bool NoDeviceIsFine(EnumType mode, RETURN_CODE result)
{
    return (mode == EnumNoDevice || mode == EnumLink) && result == status::DeviceNotFound;
}

} // namespace

CTestServices::~CTestServices() = default;

void CDevicesAndPorts::SelectHubNode(CDeviceNode* node)
{
    m_pSelectedHubNode = node;
    m_SelectedHubSerial = node == nullptr ? 0 : node->Serial();
}

void CDevicesAndPorts::SetArrayRoot(CDeviceNode* node)
{
    m_pArrayRoot = node;
    m_ArrayRootSerial = node == nullptr ? 0 : node->Serial();
}

bool CDevicesAndPorts::SameSelectedHub(const CDeviceNode* live) const
{
    return live != nullptr && live == m_pSelectedHubNode && live->Serial() == m_SelectedHubSerial;
}

bool CDevicesAndPorts::SameArrayRoot(const CDeviceNode* live) const
{
    return live != nullptr && live == m_pArrayRoot && live->Serial() == m_ArrayRootSerial;
}

CDevicesAndPorts::CDevicesAndPorts() { Initialize(); }

void CDevicesAndPorts::Initialize()
{
    m_Hubs.clear();
    m_Devices.clear();
    m_EndpointIndex = 0;
    SelectHubNode(nullptr);
    m_pTopologyRoot = nullptr;
    SetArrayRoot(nullptr);
    m_HubCursor = m_Hubs.size();
    m_DeviceCursor = m_Devices.size();
    m_EndpointCursor = m_Devices.size();
}

CXhciTestServices::CXhciTestServices() : m_Owner(std::this_thread::get_id())
{
    WriteThreadEntry("CXhciTestServices");
}

CXhciTestServices::~CXhciTestServices()
{
    const std::uint32_t previous = m_ReferenceCount--;
    if (previous == 1) {
        FreeHosts();
        return;
    }
    hostprobe::LogEntry(TEST_STATUS_PASS, "%s: Invalid reference count: %lu (expected %lu)", "~CXhciTestServices",
                        static_cast<unsigned long>(m_ReferenceCount), 0ul);
}

void CXhciTestServices::WriteThreadEntry(const char* operation) const
{
    const std::thread::id caller = std::this_thread::get_id();
    const TEST_STATUS entryStatus = caller == m_Owner ? TEST_STATUS_PASS : TEST_STATUS_ERROR;
    ZelLogger* log = CAppState::Log();
    if (CAppState::IsLogVerbosityLevel(Diagnostic))
        log->Write(entryStatus, Diagnostic, "%s: TestServices saved thead ID: 0x%X, current thread ID: 0x%X.",
                   operation, static_cast<unsigned>(ThreadNumber(m_Owner)), static_cast<unsigned>(ThreadNumber(caller)));
    else
        log->Write(entryStatus, Verbose, "TestServices saved thead ID : %lu, current thread ID : %lu.",
                   static_cast<unsigned long>(ThreadNumber(m_Owner)), static_cast<unsigned long>(ThreadNumber(caller)));
}

bool CXhciTestServices::OnOwnerThread(const char* operation, bool writeEntry) const
{
    if (std::this_thread::get_id() == m_Owner)
        return true;
    if (writeEntry)
        WriteThreadEntry(operation);
    return false;
}

CDevicesAndPorts* CXhciTestServices::CurrentRecord() const
{
    return m_CurrentIndex < kMaxControllers ? m_Records[m_CurrentIndex].get() : nullptr;
}

RETURN_CODE CXhciTestServices::CancelIo(CDriverEvent* event) { return GetTSInterface()->CancelIo(event); }

RETURN_CODE CXhciTestServices::SelectStack(TS_STACK_NAME stack, std::uint8_t expectedCount)
{
    if (!OnOwnerThread("SelectStack", true))
        return status::AccessDenied;
    if (m_ReferenceCount != 1)
        return stack == m_SelectedStack ? status::Success : status::AccessDenied;
    FreeHosts();
    if (stack != TS_STACK_XHCI) {
        hostprobe::LogEntry(TEST_STATUS_PASS, "Unexpected stack type: %u.\n", static_cast<unsigned>(stack));
        return status::WrongType;
    }
    m_Handles = std::make_unique<CDriverHandles>(CKernelGate::Guid, true);
    m_SelectedStack = stack;
    const std::uint32_t count = m_Handles->GetNoOfControllers();
    if (count < expectedCount) {
        if (count == 0)
            hostprobe::LogEntry(TEST_STATUS_ABORT, "No xHCI compliance driver instances found.  Make sure Sombrel.sys "
                                                   "is correctly installed.");
        else
            hostprobe::LogEntry(TEST_STATUS_ABORT,
                                "%u xHCI compliance driver instances found.  Expected %u.  Make sure Sombrel.sys is "
                                "correctly installed.",
                                count, static_cast<unsigned>(expectedCount));
        return status::ComplianceDriverError;
    }
    std::uint32_t ports = 0;
    for (std::uint32_t i = 0; i < count && i < kMaxControllers; ++i) {
        m_Interfaces[i] = std::make_unique<CXHCITSInterface>(m_Handles.get());
        m_Interfaces[i]->SetStackType(TS_STACK_XHCI);
        m_Records[i] = std::make_unique<CDevicesAndPorts>();
        m_Interfaces[i]->SelectHostController(i);
        m_Interfaces[i]->GetNumberOfHCPorts(ports);
        m_Controllers[i] = std::make_unique<CHostController>(m_Interfaces[i].get(), ports);
        m_Interfaces[i]->SetHostController(m_Controllers[i].get());
    }
    m_CurrentIndex = m_FirstSelected = m_SecondSelected = 0;
    return status::Success;
}

void CXhciTestServices::FreeHosts()
{
    m_Handles.reset();
    for (std::uint32_t i = 0; i < kMaxControllers && m_Controllers[i]; ++i) {
        m_Controllers[i].reset();
        m_Interfaces[i].reset();
        m_Records[i].reset();
    }
}

std::uint32_t CXhciTestServices::GetNoOfControllers() const
{
    return m_Handles ? m_Handles->GetNoOfControllers() : 0;
}

RETURN_CODE CXhciTestServices::GetNumberOfHC(std::uint32_t* count) const
{
    if (count != nullptr)
        *count = GetNoOfControllers();
    return status::Success;
}

CHostController* CXhciTestServices::FindFirstHC()
{
    if (!OnOwnerThread("FindFirstHC", true))
        return nullptr;
    m_HcIterator = 0;
    return m_Controllers[0].get();
}

CHostController* CXhciTestServices::FindNextHC()
{
    if (!OnOwnerThread("FindNextHC", true))
        return nullptr;
    if (m_HcIterator + 1 >= kMaxControllers || !m_Controllers[m_HcIterator + 1])
        return nullptr;
    return m_Controllers[++m_HcIterator].get();
}

CTSInterface* CXhciTestServices::GetTSInterface() const
{
    CTSInterface* iface = m_CurrentIndex < kMaxControllers ? m_Interfaces[m_CurrentIndex].get() : nullptr;
    if (iface == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "USB Compliance Interface not found.");
    return iface;
}

CXHCITSInterface* CXhciTestServices::GetXhciTSInterface() const
{
    auto* iface = m_CurrentIndex < kMaxControllers ? m_Interfaces[m_CurrentIndex].get() : nullptr;
    if (iface == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "XHCI-based USB Compliance Interface not found.");
    return iface;
}

CHostController* CXhciTestServices::GetCurrentHostController() const
{
    return GetTSInterface()->GetHostController();
}

CDeviceNode* CXhciTestServices::GetRoot() const
{
    CHostController* controller = GetCurrentHostController();
    return controller == nullptr ? nullptr : controller->GetTopology();
}

bool CXhciTestServices::CurrentHostIsPCIEnumerated() const { return GetXhciTSInterface()->CurrentHostIsPCIEnumerated(); }

RETURN_CODE CXhciTestServices::EnableMultiTTEnumeration()
{
    GetTSInterface()->SetMultiTTEnumeration(true);
    return status::Success;
}

RETURN_CODE CXhciTestServices::DisableMultiTTEnumeration()
{
    GetTSInterface()->SetMultiTTEnumeration(false);
    return status::Success;
}

const char* CXhciTestServices::GetStatusDetail(RETURN_CODE code)
{
    return ::GetStatusDetail(code, "<unknown status>");
}

int CXhciTestServices::IndexOf(const CHostController* hc) const
{
    for (std::uint32_t i = 0; i < kMaxControllers && m_Controllers[i]; ++i)
        if (m_Controllers[i].get() == hc)
            return static_cast<int>(i);
    return -1;
}

void CXhciTestServices::ResetRecordToTree()
{
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return;
    record->SelectHubNode(nullptr);
    record->m_pTopologyRoot = GetRoot();
    record->SetArrayRoot(record->m_pTopologyRoot);
    BuildDeviceArray();
}

RETURN_CODE CXhciTestServices::Select(const char* operation, CHostController* hc)
{
    if (!OnOwnerThread(operation, true))
        return status::AccessDenied;
    if (m_ReferenceCount != 1)
        return status::Failed;
    const int index = IndexOf(hc);
    if (index < 0)
        return status::Failed;
    m_CurrentIndex = m_FirstSelected = m_SecondSelected = static_cast<std::uint32_t>(index);
    hc->ClearEnumerationFlag();
    return status::Success;
}

RETURN_CODE CXhciTestServices::SelectHostController(CHostController* hc, EnumType mode, PromptConnectType prompt,
                                                    std::uint32_t timeoutMs)
{
    if (const RETURN_CODE selected = Select("SelectHostController", hc); selected != status::Success)
        return selected;
    const RETURN_CODE result = hc->Enumerate(mode, prompt, timeoutMs);
    ResetRecordToTree();
    return NoDeviceIsFine(mode, result) ? status::Success : result;
}

RETURN_CODE CXhciTestServices::Enumerate(EnumType mode, PromptConnectType prompt, std::uint32_t timeoutMs)
{
    if (!OnOwnerThread("Enumerate", true))
        return status::AccessDenied;
    if (m_ReferenceCount != 1)
        return status::AccessDenied;
    return SelectHostController(GetCurrentHostController(), mode, prompt, timeoutMs);
}

RETURN_CODE CXhciTestServices::SelectHostControllerNoEnum(CHostController* hc)
{
    if (const RETURN_CODE selected = Select("SelectHostControllerNoEnum", hc); selected != status::Success)
        return selected;
    const RETURN_CODE result = hc->EnumerateNoEnum();
    ResetRecordToTree();
    return result;
}

RETURN_CODE CXhciTestServices::SelectDualHostControllers(CHostController* first, CHostController* second,
                                                         EnumType mode)
{
    if (!OnOwnerThread("SelectDualHostControllers", true))
        return status::AccessDenied;
    if (m_ReferenceCount != 1 || !m_Controllers[0])
        return status::Failed;
    m_FirstSelected = m_SecondSelected = 0;
    const int firstIndex = IndexOf(first);
    const int secondIndex = IndexOf(second);
    // Both controllers must exist before either is enumerated.
    if (firstIndex < 0 || secondIndex < 0)
        return status::Failed;
    m_CurrentIndex = m_FirstSelected = static_cast<std::uint32_t>(firstIndex);
    m_SecondSelected = static_cast<std::uint32_t>(secondIndex);

    first->ClearEnumerationFlag();
    first->Enumerate(mode, PromptWhenConfigured, kDualEnumerationTimeoutMs);
    m_CurrentIndex = m_SecondSelected;
    second->ClearEnumerationFlag();
    const RETURN_CODE result = second->Enumerate(mode, PromptWhenConfigured, kDualEnumerationTimeoutMs);
    for (std::uint32_t index : {m_FirstSelected, m_SecondSelected}) {
        m_CurrentIndex = index;
        ResetRecordToTree();
    }
    m_CurrentIndex = m_FirstSelected;
    return NoDeviceIsFine(mode, result) ? status::Success : result;
}

RETURN_CODE CXhciTestServices::SelectHub(CXhciHubDevice* hub)
{
    if (!OnOwnerThread("SelectHub", true))
        return status::AccessDenied;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr)
        return status::Failed;
    // Fresh arrays: a port re-enumerated since the last build may have freed entries.
    BuildDeviceArray();
    if (record->m_pSelectedHubNode != nullptr && record->m_pSelectedHubNode->GetDevice() == hub) {
        record->SetArrayRoot(record->m_pSelectedHubNode);
    } else {
        auto lookUp = [&]() -> CDeviceNode* {
            for (CDeviceNode* node : record->m_Hubs)
                if (node->GetDevice() != nullptr && dynamic_cast<CXhciHubDevice*>(node->GetDevice()) == hub)
                    return node;
            return nullptr;
        };
        CDeviceNode* found = lookUp();
        if (found == nullptr) {
            record->SetArrayRoot(GetRoot());
            BuildDeviceArray();
            found = lookUp();
            if (found == nullptr)
                return status::Failed;
        }
        record->SelectHubNode(found);
        record->SetArrayRoot(found);
    }
    BuildDeviceArray();
    return status::Success;
}

RETURN_CODE CXhciTestServices::SelectPort(std::uint8_t port)
{
    if (!OnOwnerThread("SelectPort", false))
        return status::AccessDenied;
    CDevicesAndPorts* record = CurrentRecord();
    if (record == nullptr || record->m_pSelectedHubNode == nullptr)
        return status::Success;
    DropFreedRoots();
    if (record->m_pSelectedHubNode == nullptr)
        return status::Success;
    CDeviceNodeList* list = record->m_pSelectedHubNode->GetDeviceNodeList();
    record->SetArrayRoot(list == nullptr ? nullptr : list->Locate(port));
    BuildDeviceArray();
    return status::Success;
}

CXhciDevice* CXhciTestServices::ReEnumeratePort(CXhciHubDevice* hub, std::uint8_t port, RETURN_CODE* result)
{
    if (hub == nullptr || port > hub->GetNumberOfPorts())
        return nullptr;
    // Through the hub, which drops the port's old node before the device is found again.
    CXhciDevice* device = hub->ReEnumeratePort(port, DeviceStateConfigured, result, false, false);
    BuildDeviceArray();
    return device;
}

CXhciDevice* CXhciTestServices::ReEnumeratePort(CPort* port, EDeviceState state, RETURN_CODE* result, bool warmReset,
                                                bool noReset)
{
    if (port == nullptr)
        return nullptr;
    CXhciDevice* device = port->ReEnumerate(state, result, warmReset, noReset);
    BuildDeviceArray();
    return device;
}
