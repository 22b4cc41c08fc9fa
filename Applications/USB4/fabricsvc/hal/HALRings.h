#pragma once
// The rest of the HAL: rings, descriptors, received and tunnelled traffic,
// interrupts, counters, registers, hot plug events, notifications and the two
// resets. Most functions forward one call to the control port, the register
// manager or the register window, return 0 and store the result through an
// out pointer; a failure is logged as an error and thrown as the function's
// own text.

#include "fabricsvc/controlport/USB4ControlPortAccess.h"
#include "fabricsvc/hal/HALExport.h"
#include "fabricsvc/hostif/KestrelMng.h"
#include "fabricsvc/packets/DataPacket.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/traffic/RingID.h"
#include "groundwork/SafeString.h"
#include "groundwork/SvWrapper.h"
#include "groundwork/TestStatus.h"

#include <vector>

class ConfigPacketPlugEvent;

// Whether a router adapter sent a hot plug event, and whether it was a plug.
struct HALHotPlugStatus
{
    bool present;
    bool plugged;
};

HAL_EXPORT TEST_STATUS HALClearRxRing(unsigned short ring);
HAL_EXPORT void HALClearAndAckRxRing();
HAL_EXPORT void HALGetRxRing(ReceivedTraffic& output, unsigned short ring, bool wait);
// lastUsed: the hot plug event processed last, again; otherwise the one handed over.
HAL_EXPORT TEST_STATUS HALProcessPlugPacket(bool lastUsed);
HAL_EXPORT TEST_STATUS HALSetAllowPlugEventProcess(bool allow);
HAL_EXPORT TEST_STATUS HALGetAllowPlugEventProcess(bool* allow);
HAL_EXPORT TEST_STATUS HALSetSendEnhancedNotificationAcks(bool enhanced);
HAL_EXPORT TEST_STATUS HALCheckIfTunneledPacketReceived(bool* received, unsigned short ring, bool wait);
HAL_EXPORT bool HALCheckIfSingleTunneledPacketReceived(unsigned short ring);
// Bit (bit AND 31) of the interrupt status register.
HAL_EXPORT TEST_STATUS HALCheckTXInterruptStatus(unsigned char bit, bool* set);
HAL_EXPORT TEST_STATUS HALCheckRXInterruptStatus(unsigned char bit, bool* set);
HAL_EXPORT TEST_STATUS HALReadLatestUsedTransmitDescriptors(std::vector<void*>* buffers, unsigned short ring,
                                                             unsigned short count);
HAL_EXPORT TEST_STATUS HALReadNextTransmitDescriptors(std::vector<void*>* buffers, unsigned short ring,
                                                       unsigned short count);
HAL_EXPORT TEST_STATUS HALReadRing0LatestUsedReceiveDescriptor(void* buffer);
HAL_EXPORT TEST_STATUS HALReadNonRing0LatestUsedReceiveDescriptor(void* buffer, unsigned short ring);
HAL_EXPORT TEST_STATUS HALReadLatestUsedReceiveDescriptors(std::vector<void*>* buffers, unsigned short ring,
                                                            unsigned short count);
HAL_EXPORT TEST_STATUS HALReadNextReceiveDescriptors(std::vector<void*>* buffers, unsigned short ring,
                                                      unsigned short count);
HAL_EXPORT TEST_STATUS HALCheckRing0ReceiveEmpty(bool* empty);
// A transmit ring takes raw mode, E2E flow control and interrupt enable; a receive ring all six.
HAL_EXPORT TEST_STATUS HALSetRingControl(RingID ring, bool rawMode, bool e2eFlowControl, unsigned short txE2EHopID,
                                         bool interruptEnable, EUSB4ControlProtocol eofPdf,
                                         EUSB4ControlProtocol sofPdf);
HAL_EXPORT TEST_STATUS HALEnableRing(RingID ring);
HAL_EXPORT TEST_STATUS HALDisableRing(RingID ring);
HAL_EXPORT TEST_STATUS HALSetDescriptors(RingID ring, bool interruptEnable, bool requestStatus,
                                         EUSB4ControlProtocol eofPdf, EUSB4ControlProtocol sofPdf);
HAL_EXPORT TEST_STATUS HALGetPendingReceiveDescriptors(RingID ring, unsigned int* pending);
HAL_EXPORT TEST_STATUS HALGetHostInterfaceCapabilities(unsigned int* capabilities);
HAL_EXPORT TEST_STATUS HALGetTotalPaths(unsigned short* paths);
// count bytes at offset of the configuration space of the function with the
// device identifier; 0x80000000 when a read fails.
HAL_EXPORT TEST_STATUS HALGetPCIHeader(unsigned short deviceId, void* buffer, unsigned int offset, unsigned int count);
// A register of the host interface's register window.
HAL_EXPORT TEST_STATUS HALReadPCIHostInterface(unsigned int offset, unsigned int* value);
HAL_EXPORT TEST_STATUS HALGetPacketsTotalCounter(EUsb4RingType type, unsigned long* count);
HAL_EXPORT TEST_STATUS HALSetInterruptMaskingValue(EUsb4InterruptType type, unsigned int ring, bool masked);
HAL_EXPORT TEST_STATUS HALGetInterruptMaskingValue(EUsb4InterruptType type, unsigned int ring, bool* masked);
HAL_EXPORT TEST_STATUS HALClearInterruptsCounters();
HAL_EXPORT TEST_STATUS HALIsKestrelDriverRecognized(bool* recognized);
HAL_EXPORT TEST_STATUS HALSetInterruptsAck(bool enable);
HAL_EXPORT TEST_STATUS HALGetInterruptsTotalCounter(EUsb4InterruptType type, unsigned long* count);
HAL_EXPORT TEST_STATUS HALGetInterruptsCounter(EUsb4InterruptType type, unsigned int ring, unsigned long* count);
HAL_EXPORT TEST_STATUS HALWriteHostInterfaceRegister(unsigned int offset, unsigned int value, unsigned int mask);
HAL_EXPORT TEST_STATUS HALReadRegister(unsigned int offset, unsigned int* value);
HAL_EXPORT TEST_STATUS HALGetHostRouterResetBit(unsigned char* bit);

// route: the seven-number HAL text of the router's route string.
HAL_EXPORT HALHotPlugStatus HALGetHotPluggedStatus(basic_sv_wrapper<char> const& route, unsigned char adapter);
// allowFailure: a packet the ring does not send gives result 133 instead of a throw.
HAL_EXPORT TEST_STATUS HALSendUSB4HostInterfaceTunneledPacket(unsigned short ring, unsigned short length,
                                                              EDataPacketPattern pattern, bool interruptEnable,
                                                              EUSB4EventCode* result, bool allowFailure,
                                                              EUSB4ControlProtocol eofPdf,
                                                              EUSB4ControlProtocol sofPdf);
HAL_EXPORT TEST_STATUS HALSendUSB4HostInterfaceTunneledFrame(unsigned short ring, unsigned short frameSize,
                                                             EDataPacketPattern pattern, unsigned char pieces,
                                                             bool interruptEnable, EUSB4ControlProtocol eofPdf,
                                                             EUSB4ControlProtocol sofPdf, EUSB4EventCode* result,
                                                             bool allowFailure);
HAL_EXPORT TEST_STATUS HALSetInterrupts(unsigned int txRing, unsigned int rxRing, bool enable);
HAL_EXPORT TEST_STATUS HALResetISR();
HAL_EXPORT TEST_STATUS HALResetHostInterface();
HAL_EXPORT TEST_STATUS HALResetHostRouter();
// True when the host router reset bit reads 0 within 500 ms.
HAL_EXPORT bool HALpollForHostRouterResetBit();
HAL_EXPORT unsigned int HALReadHostInterfaceRegister(unsigned int offset);
// The event code looked for when it came within the time-out, else 255.
HAL_EXPORT EUSB4EventCode HALReadErrorPacket(EUSB4EventCode code, unsigned long timeoutMs, unsigned int* count,
                                             unsigned long* intervalMs, unsigned char* adapter,
                                             CSafeString* routeText, unsigned char* sq,
                                             EAcknowledgeEventPacket acknowledge);
HAL_EXPORT void SetRingManagerDefaultTimeout();
HAL_EXPORT void SetRingManagerTimeout(unsigned long milliseconds);
// Hands a received hot plug event to the control port; HALProcessPlugPacket(false) processes it.
HAL_EXPORT TEST_STATUS HALSetProcessedHotPlugPacket(ConfigPacketPlugEvent* packet);
