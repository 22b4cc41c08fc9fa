#include "fabrictests/hostinterface/RingTransfers.h"

#include "fabricsvc/hal/HALRings.h"

namespace hostinterface {

const char* TransferLabel(bool raw)
{
    return raw ? "Packet" : "Frame";
}

const char* ModeWord(bool raw)
{
    return raw ? "Raw" : "Frame";
}

EUSB4EventCode SendTransfer(std::uint16_t txRing, std::uint16_t bytes, bool raw, bool interruptEnable,
                            bool allowFailure)
{
    const auto eof = static_cast<EUSB4ControlProtocol>(kDataEofPdf);
    const auto sof = static_cast<EUSB4ControlProtocol>(kDataSofPdf);
    EUSB4EventCode code = static_cast<EUSB4EventCode>(255);
    if (raw)
        HALSendUSB4HostInterfaceTunneledPacket(txRing, bytes, INCREMENTAL_DOUBLEWORD, interruptEnable, &code,
                                               allowFailure, eof, sof);
    else
        HALSendUSB4HostInterfaceTunneledFrame(txRing, bytes, INCREMENTAL_DOUBLEWORD, 1, interruptEnable, eof, sof,
                                              &code, allowFailure);
    return code;
}

} // namespace hostinterface
