#pragma once
// The HAL's configuration-space access: reads and writes of one dword, one
// qword or a run of dwords, masked read-modify-writes, the adapter a router
// answers from, and raw control packets sent without waiting. Every function
// takes a route text (seven decimal adapter numbers), an adapter number, a
// space name ("PATH", "PORT", "DEVICE" or "COUNTERS", any case) and a dword
// offset, traces the access at Verbose level, and decides what a failed
// access does: throw, fail the test, or hand back the event code. An event
// code of 255 means the answer came, 133 that it timed out; any other value
// is the error notification that answered.
//
// Overloaded names keep C++ linkage; the others are plain C names.

#include "fabricsvc/hal/HALExport.h"
#include "fabricsvc/packets/PacketTypes.h"
#include "groundwork/TestStatus.h"

#include <cstdint>

// 1: notifications and hot plug events met while waiting are classified only.
enum PASSIVE : std::uint32_t
{
    PASSIVE_PROCESS = 0,
    PASSIVE_CLASSIFY_ONLY = 1,
};

// 1: 20 ms pass before the request goes (the exerciser as link partner).
enum ExerciserDelay : std::uint32_t
{
    EXERCISER_NO_DELAY = 0,
    EXERCISER_DELAY = 1,
};

// 0: an error event throws. 1: a time-out is an allowed outcome (0x80000000,
// the value 0xDEADBEEF). Any other value: nothing throws, nothing is allowed.
enum EAllowFail : std::uint32_t
{
    ALLOW_FAIL_NONE = 0,
    ALLOW_FAIL_TIMEOUT = 1,
    ALLOW_FAIL_ANY = 2,
};

TEST_STATUS HALReadDwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int* value, PASSIVE passive,
                                                   ExerciserDelay delay);
// codeOut receives the result, classificationOut what else the wait met; both may be null.
TEST_STATUS HALReadDwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int* value, EAllowFail allowFail,
                                                   EUSB4EventCode* codeOut, EUSB4EventCode* classificationOut);
// An error event is stored in codeOut and returns 0x80000000.
TEST_STATUS HALReadDwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int* value, EUSB4EventCode* codeOut,
                                                   bool passive);

// count 1 to 60; buffer holds bufferSize bytes.
void HALReadRegistersFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                unsigned short first, unsigned char count, void* buffer,
                                                unsigned char bufferSize, bool passive);
void HALReadRegistersFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                unsigned short first, unsigned char count, void* buffer,
                                                unsigned char bufferSize, EUSB4EventCode* codeOut, bool passive);
// sizeOut: the Read Size of the response.
void HALReadRegistersFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                unsigned short first, unsigned char count, void* buffer,
                                                unsigned char bufferSize, EUSB4EventCode* codeOut,
                                                unsigned char* sizeOut, bool passive);

// The lower dword address first, into the low half.
TEST_STATUS HALReadQwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned long* value);
TEST_STATUS HALReadQwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned long* value, bool allowFail);
// Never throws: an error notification or a time-out is told through codeOut; an answer the control
// port refuses (a malformed Read Response) is logged, leaves both outputs untouched and returns
// TEST_STATUS_FAIL.
TEST_STATUS HALReadQwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned long* value,
                                                   EUSB4EventCode* codeOut);

TEST_STATUS HALWriteDwordToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                           unsigned short offset, unsigned int value, bool allowFail,
                                           EUSB4EventCode* codeOut);
TEST_STATUS HALWriteDwordToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                           unsigned short offset, unsigned int value, EUSB4EventCode* codeOut);
// Only the bits set in mask change.
TEST_STATUS HALWriteDwordWithMaskToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int value, unsigned int mask,
                                                   bool passive);
TEST_STATUS HALWriteDwordWithMaskToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int value, unsigned int mask,
                                                   EUSB4EventCode* codeOut);
TEST_STATUS HALWriteQwordWithMaskToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                          unsigned short offset, unsigned long value,
                                                          unsigned long mask);
TEST_STATUS HALWriteQwordWithMaskToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                          unsigned short offset, unsigned long value,
                                                          unsigned long mask, EUSB4EventCode* codeOut);
void HALWriteRegistersToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                               unsigned short first, unsigned char count, void* data,
                                               unsigned char dataSize, bool passive);
void HALWriteRegistersToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                               unsigned short first, unsigned char count, void* data,
                                               unsigned char dataSize, EUSB4EventCode* codeOut, bool passive);

// The adapter a router answers a read of its router space from.
HAL_EXPORT TEST_STATUS HALGetPortNumberFromUSB4ConfigSpaceReadRequest(char const* route, unsigned char* adapter,
                                                                      bool passive);
// One raw packet of the kind given by its PDF (1 read, 2 write, 3 the sixteen
// error notifications, 4 acknowledgement, 8 enhanced acknowledgement; others
// nothing), sent without waiting.
HAL_EXPORT void HALSendUSB4ConfigurationSpaceControlPacket(char const* route, unsigned char adapter, char const* space,
                                                           unsigned short offset, unsigned int* data,
                                                           bool interruptEnable, bool requestStatus,
                                                           EUSB4ControlProtocol kind, EUSB4ControlProtocol sofPdf);
HAL_EXPORT void HALSendUSB4ErrorNotificationAck(char const* route);
HAL_EXPORT void HALSendUSB4EnhancedErrorNotificationAck(char const* route);
