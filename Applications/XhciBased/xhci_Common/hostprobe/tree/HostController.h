#pragma once
// CHostController: one xHCI controller with its root ports and the device
// tree its last enumeration built.
#include "buskit/ReturnCode.h"
#include "hostprobe/engine/EnumerationTypes.h"
#include "kernelgate/GateRecords.h"

#include <cstdint>
#include <memory>
#include <vector>

class CDeviceNode;
class CTSInterface;
class CXHCIHostPort;

// Companion-controller routing; only passed to an operation that does nothing.
enum ZEL_ECONTROLLER_TYPE : std::uint32_t {
    ZEL_CONTROLLER_XHCI = 0,
    ZEL_CONTROLLER_COMPANION = 1,
};

class CHostController {
public:
    static constexpr std::uint32_t kPortTableSize = 256;

    CHostController(CTSInterface* iface, std::uint32_t portCount);
    virtual ~CHostController();
    CHostController(const CHostController&) = delete;
    CHostController& operator=(const CHostController&) = delete;

    // Deletes the whole tree; every pointer into it is invalid afterwards.
    virtual void ClearTopology();

    CDeviceNode* GetTopology() const { return m_pTopNode; }
    RETURN_CODE Enumerate(EnumType mode, PromptConnectType prompt, std::uint32_t timeoutMs);
    RETURN_CODE EnumerateNoEnum();
    static CDeviceNode* Find(CDeviceNode* node, std::uint32_t address);
    CXHCIHostPort* GetHostPort(std::uint32_t portNumber) const;
    std::uint8_t GetNumberHostPorts() const { return static_cast<std::uint8_t>(m_PortCount); }
    const char* GetHostID();
    bool EmbeddedHub() const { return m_EmbeddedHub; }
    void ClearEnumerationFlag() { m_EmbeddedHub = false; }
    bool SuperSpeedPlus() const { return m_SuperSpeedPlus; }
    CTSInterface* GetTSInterface() const { return m_pInterface; }

    RETURN_CODE ReadRegister(ZEL_REG_SELECTOR selector, std::uint32_t& value);
    RETURN_CODE WriteRegister(ZEL_REG_SELECTOR selector, std::uint32_t value);
    RETURN_CODE ReadConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer);
    RETURN_CODE WriteConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer);
    RETURN_CODE GlobalReset();
    RETURN_CODE GlobalSuspend();
    RETURN_CODE GlobalResume();
    RETURN_CODE ForcePortRouting(ZEL_ECONTROLLER_TYPE type);
    RETURN_CODE EnableAsynchAdvanceInterrupt();
    RETURN_CODE DisableAsynchAdvanceInterrupt();
    RETURN_CODE EnableFLRollOverInterrupt();
    RETURN_CODE DisableFLRollOverInterrupt();
    RETURN_CODE StopAsyncList();
    RETURN_CODE StartAsyncList();
    RETURN_CODE StopPeriodicList();
    RETURN_CODE StartPeriodicList();

private:
    CTSInterface* m_pInterface = nullptr;
    CDeviceNode* m_pTopNode = nullptr;
    std::unique_ptr<char[]> m_HostId;
    std::uint32_t m_PortCount = 0;
    std::vector<std::unique_ptr<CXHCIHostPort>> m_Ports;
    bool m_EmbeddedHub = false;
    bool m_SuperSpeedPlus = false;
};
