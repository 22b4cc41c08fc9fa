#include "internal/SupportedProtocols.h"

#include "hostprobe/engine/TSInterface.h"
#include "internal/StatusCodes.h"
#include "kernelgate/XhciRegisters.h"

namespace hostprobe {

RETURN_CODE ForEachSupportedProtocol(CTSInterface& iface,
                                     const std::function<bool(std::uint32_t header, std::uint32_t ports)>& visit)
{
    std::uint32_t params = 0;
    RETURN_CODE result = iface.ReadRegister({ZEL_REG_CAPABILITY, xhci::HCCPARAMS1}, params);
    if (status::Negative(result))
        return result;
    std::uint32_t offset = ((params & xhci::HCCPARAMS1_XECP_MASK) >> xhci::HCCPARAMS1_XECP_SHIFT) * 4;
    if (offset == 0)
        return status::Failed;
    for (;;) {
        std::uint32_t header = 0;
        result = iface.ReadRegister({ZEL_REG_CAPABILITY, offset}, header);
        if (status::Negative(result))
            return result;
        if ((header & xhci::XCAP_ID_MASK) == xhci::XCAP_ID_SUPPORTED_PROTOCOL) {
            std::uint32_t ports = 0;
            result = iface.ReadRegister({ZEL_REG_CAPABILITY, offset + xhci::SUPPORTED_PROTOCOL_DWORD2}, ports);
            if (!status::Negative(result) && visit(header, ports))
                return status::Success;
        }
        const std::uint32_t next = (header & xhci::XCAP_NEXT_MASK) >> xhci::XCAP_NEXT_SHIFT;
        if (next == 0)
            return result;
        offset += next * 4;
    }
}

} // namespace hostprobe
