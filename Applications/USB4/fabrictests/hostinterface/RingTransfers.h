#pragma once
// One transfer of the data tests that send packets in raw mode and one-piece frames in frame
// mode, and the words their lines use for the mode.
#include "fabrictests/hostinterface/HostInterfaceFrame.h"

namespace hostinterface {

// "Packet" or "Frame".
const char* TransferLabel(bool raw);
// "Raw" or "Frame".
const char* ModeWord(bool raw);
// A raw packet or a frame in one piece, incremental doublewords, PDFs 0xD and 1. A failed send
// throws unless `allowFailure`; the event code is returned.
EUSB4EventCode SendTransfer(std::uint16_t txRing, std::uint16_t bytes, bool raw, bool interruptEnable,
                            bool allowFailure = false);

} // namespace hostinterface
