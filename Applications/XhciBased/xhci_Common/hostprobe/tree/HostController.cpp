#include "hostprobe/tree/HostController.h"

#include "conformkit/state/AppState.h"
#include "hostprobe/engine/TSInterface.h"
#include "hostprobe/port/UsbPort.h"
#include "hostprobe/tree/DeviceNode.h"
#include "internal/StatusCodes.h"
#include "internal/Trace.h"
#include "internal/Waits.h"

namespace {
constexpr std::uint32_t kSettleBeforeEnumerateMs = 250;
}

CHostController::CHostController(CTSInterface* iface, std::uint32_t portCount)
    : m_pInterface(iface), m_PortCount(portCount), m_Ports(kPortTableSize)
{
    CAppState::Log();
    if (m_pInterface == nullptr)
        return;
    CPortListWrapper ranges(m_pInterface);
    unsigned usb2 = 0, usb30 = 0, usb31 = 0, usb32 = 0;
    for (std::uint32_t i = 1; i <= kPortTableSize && i <= m_PortCount; ++i) {
        auto port = std::make_unique<CXHCIHostPort>(m_pInterface, &m_pTopNode, static_cast<std::uint8_t>(i));
        for (const ZEL_PortListStruct& range : ranges) {
            if (i < range.compatiblePortOffset || i >= range.compatiblePortOffset + range.compatiblePortCount)
                continue;
            port->SetProtocolRevision(range.majorRevision, range.minorRevision);
            if (range.majorRevision == 2) {
                ++usb2;
            } else if (range.majorRevision == 3) {
                port->SetSuperSpeed(true);
                if (range.minorRevision == 0)
                    ++usb30;
                else if (range.minorRevision == 1)
                    ++usb31;
                else
                    ++usb32;
            }
        }
        hostprobe::Print(trace_level::Enumeration, "CHostController init: Host port: %u, speed: %s\n", i,
                         port->IsSuperSpeed() ? "SuperSpeed" : "High");
        m_Ports[i - 1] = std::move(port);
    }
    hostprobe::Print(trace_level::Enumeration, "Host port count:  %d 2.0  %d 3.0  %d 3.1  %d 3.2\n", usb2, usb30,
                     usb31, usb32);
    m_SuperSpeedPlus = usb31 != 0 || usb32 != 0;
}

CHostController::~CHostController()
{
    for (auto& port : m_Ports)
        port.reset();
    m_Ports.clear();
    ClearTopology();
}

void CHostController::ClearTopology()
{
    delete m_pTopNode;
    m_pTopNode = nullptr;
}

RETURN_CODE CHostController::Enumerate(EnumType mode, PromptConnectType prompt, std::uint32_t timeoutMs)
{
    ClearTopology();
    hostprobe::WaitMs(kSettleBeforeEnumerateMs);
    std::uint8_t flag = 0;
    const RETURN_CODE result = m_pInterface->Enumerate(m_PortCount, &m_pTopNode, &flag, mode, prompt, timeoutMs);
    if (status::Negative(result))
        ClearTopology();
    m_EmbeddedHub = flag != 0;
    return result;
}

RETURN_CODE CHostController::EnumerateNoEnum()
{
    ClearTopology();
    hostprobe::WaitMs(kSettleBeforeEnumerateMs);
    std::uint8_t flag = 0;
    const RETURN_CODE result = m_pInterface->EnumerateNoEnum(m_PortCount, &m_pTopNode, &flag);
    if (status::Negative(result))
        ClearTopology();
    m_EmbeddedHub = flag != 0;
    return result;
}

CDeviceNode* CHostController::Find(CDeviceNode* node, std::uint32_t address)
{
    if (node == nullptr || node->GetDeviceNodeList() == nullptr)
        return nullptr;
    CDeviceNodeList* list = node->GetDeviceNodeList();
    if (CDeviceNode* hit = list->Locate(address))
        return hit;
    for (std::int32_t i = 0; i <= list->Top(); ++i)
        if (CDeviceNode* hit = Find(list->At(i), address))
            return hit;
    return nullptr;
}

CXHCIHostPort* CHostController::GetHostPort(std::uint32_t portNumber) const
{
    if (portNumber == 0 || portNumber > kPortTableSize || portNumber > m_PortCount)
        return nullptr;
    return m_Ports[portNumber - 1].get();
}

const char* CHostController::GetHostID()
{
    if (!m_HostId && m_pInterface != nullptr)
        m_HostId.reset(m_pInterface->GetHostControllerID());
    return m_HostId.get();
}

RETURN_CODE CHostController::ReadRegister(ZEL_REG_SELECTOR selector, std::uint32_t& value)
{
    return m_pInterface->ReadRegister(selector, value);
}

RETURN_CODE CHostController::WriteRegister(ZEL_REG_SELECTOR selector, std::uint32_t value)
{
    return m_pInterface->WriteRegister(selector, value);
}

RETURN_CODE CHostController::ReadConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer)
{
    return m_pInterface->ReadConfigSpace(offset, length, buffer);
}

RETURN_CODE CHostController::WriteConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer)
{
    return m_pInterface->WriteConfigSpace(offset, length, buffer);
}

RETURN_CODE CHostController::GlobalReset() { return m_pInterface->HCReset(); }
RETURN_CODE CHostController::GlobalSuspend() { return status::Success; }
RETURN_CODE CHostController::GlobalResume() { return status::Success; }
RETURN_CODE CHostController::ForcePortRouting(ZEL_ECONTROLLER_TYPE) { return status::Success; }
RETURN_CODE CHostController::EnableAsynchAdvanceInterrupt() { return m_pInterface->EnableAsynchAdvanceInterrupt(); }
RETURN_CODE CHostController::DisableAsynchAdvanceInterrupt() { return m_pInterface->DisableAsynchAdvanceInterrupt(); }
RETURN_CODE CHostController::EnableFLRollOverInterrupt() { return m_pInterface->EnableFLRollOverInterrupt(); }
RETURN_CODE CHostController::DisableFLRollOverInterrupt() { return m_pInterface->DisableFLRollOverInterrupt(); }
RETURN_CODE CHostController::StopAsyncList() { return m_pInterface->StopAsyncList(); }
RETURN_CODE CHostController::StartAsyncList() { return m_pInterface->StartAsyncList(); }
RETURN_CODE CHostController::StopPeriodicList() { return m_pInterface->StopPeriodicList(); }
RETURN_CODE CHostController::StartPeriodicList() { return m_pInterface->StartPeriodicList(); }
