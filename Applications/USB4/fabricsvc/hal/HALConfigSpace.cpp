// The HAL's configuration-space functions: each turns plain arguments into
// the control port's typed call, traces it and decides what a failure does.
#include "fabricsvc/hal/HALConfigSpace.h"

#include "fabricsvc/common/HalCommon.h"
#include "fabricsvc/common/SwitchScope.h"
#include "fabricsvc/helper/USB4Helper.h"
#include "fabricsvc/traffic/TrafficParameters.h"
#include "groundwork/FormattedString.h"
#include "groundwork/TextFunctions.h"
#include "hal/internal/HalState.h"
#include "hostchecks/common/Delays.h"

#include <exception>

namespace {

constexpr TEST_STATUS kFail = TEST_STATUS_FAIL;
constexpr unsigned int kHALConfigSpaceDeadBeef = 0xDEADBEEF;
constexpr unsigned int kExerciserDelayMs = 20;
constexpr unsigned int kRawPacketLength = 16;
// The raw packet of kind 3: the error notifications with codes 0 to 15.
constexpr unsigned int kRawErrorNotifications = 16;

// One access as the caller names it; texts show the space name upper-cased.
struct Where
{
    Where(char const* routeText, unsigned char adapterNumber, char const* spaceName, unsigned short dwordOffset)
        : route(routeText), adapter(adapterNumber), space(ToUpper(sv_wrapper(spaceName))), name(spaceName),
          offset(dwordOffset)
    {
    }
    // The text of the route for messages, also when none was given.
    char const* text() const { return route != nullptr ? route : "(null)"; }
    RouteString Route() const { return RouteString(route); }
    EUSB4ConfigurationSpace Space() const { return common::HALConfigSpaceToEnum(name); }

    char const* route;
    unsigned int adapter;
    CSafeString space;
    char const* name;
    unsigned int offset;
};

CSafeString Description(EUSB4EventCode code) { return CUSB4Helper::EventCodeDescription(code, RESPONSE_TO_REQUEST); }

[[noreturn]] void ThrowText(CSafeString const& text) { DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s", text); }

// "<failure text>:  <event description>"
[[noreturn]] void ThrowEvent(CSafeString const& failure, EUSB4EventCode code)
{
    DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s:  %s", failure, Description(code));
}

} // namespace

TEST_STATUS HALReadDwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int* value, PASSIVE passive,
                                                   ExerciserDelay delay)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Read from: route %s, cs %s, port %u, offset 0x%x]\n", at.text(), at.space, at.adapter, at.offset);
    try {
        const EUSB4ConfigurationSpace number = at.Space();
        if (delay == EXERCISER_DELAY)
            delayms(kExerciserDelayMs);
        unsigned int read = 0;
        const EUSB4EventCode result = hal::Port().ReadDwordFromUSB4ConfigSpace(
            at.Route(), adapter, number, offset, read, nullptr, passive == PASSIVE_CLASSIFY_ONLY);
        if (result != NO_ERROR)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Error reading Dword from route %s, cs %s, port %u, offset %u: %s",
                                         at.text(), at.space, at.adapter, at.offset, Description(result));
        hal::Trace("\t[data=0x%x]\n", read);
        *value = read;
        return TEST_STATUS_PASS;
    } catch (std::exception const& failure) {
        Log().Write(TEST_STATUS_ERROR, "HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u: %s",
                    at.text(), at.space, at.adapter, at.offset, failure.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Read from config space failed");
    } catch (TEST_STATUS) {
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u: %s",
                                     at.text(), at.space, at.adapter, at.offset, Description(NO_ERROR));
    }
}

TEST_STATUS HALReadDwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int* value, EAllowFail allowFail,
                                                   EUSB4EventCode* codeOut, EUSB4EventCode* classificationOut)
{
    if (value == nullptr)
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  null pointer read dword from config space");
    const Where at(route, adapter, space, offset);
    return hal::Reported([&] {
                             return CSafeString(
                                 CFormattedString("HAL Error: Failed to read from route %s, cs %s, port %u, offset %u",
                                                  at.text(), at.space, at.adapter, at.offset)
                                     .Text());
                         },
                         [&]() -> TEST_STATUS {
                             hal::Trace("[Read from: route %s, cs %s, port %u, offset %u]\n", at.text(), at.space,
                                        at.adapter, at.offset);
                             const EUSB4ConfigurationSpace number = at.Space();
                             USB4ControlPortAccess& port = hal::Port();
                             const SwitchScope allow(port.m_allowResponseTimeout,
                                                     allowFail == ALLOW_FAIL_TIMEOUT || port.m_allowResponseTimeout);
                             EUSB4EventCode classification = NO_ERROR;
                             unsigned int read = 0;
                             const EUSB4EventCode result = port.ReadDwordFromUSB4ConfigSpace(
                                 at.Route(), adapter, number, offset, read, &classification, false);
                             if (codeOut != nullptr)
                                 *codeOut = result;
                             if (classificationOut != nullptr)
                                 *classificationOut = classification;
                             if (allowFail == ALLOW_FAIL_TIMEOUT && result == RESPONSE_TIMED_OUT) {
                                 *value = kHALConfigSpaceDeadBeef;
                                 return kFail;
                             }
                             if (allowFail == ALLOW_FAIL_NONE && result != NO_ERROR)
                                 DoThrow<ZelRunTimeException>(
                                     TEST_STATUS_ABORT, "HAL Error: Failed to read from route %s, cs %s, port %u, offset %u: %s",
                                     at.text(), at.space, at.adapter, at.offset, Description(result));
                             hal::Trace("\t[data=0x%x]\n", read);
                             *value = read;
                             return TEST_STATUS_PASS;
                         });
}

TEST_STATUS HALReadDwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int* value, EUSB4EventCode* codeOut,
                                                   bool passive)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Read from: route %s, cs %s, port %u, offset 0x%x(%u)]\n", at.text(), at.space, at.adapter, at.offset,
               at.offset);
    return hal::Reported(
        [&] {
            return CSafeString(CFormattedString("HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u",
                                                at.text(), at.space, at.adapter, at.offset)
                                   .Text());
        },
        [&]() -> TEST_STATUS {
            unsigned int read = 0;
            const EUSB4EventCode result =
                hal::Port().ReadDwordFromUSB4ConfigSpace(at.Route(), adapter, at.Space(), offset, read, nullptr, passive);
            if (codeOut != nullptr)
                *codeOut = result;
            if (result != NO_ERROR)
                return kFail;
            hal::Trace("\t[data=0x%x]\n", read);
            *value = read;
            return TEST_STATUS_PASS;
        });
}

namespace {

// The three register reads; codeOut null in the first throws on an error event.
void ReadRegisters(char const* route, unsigned char adapter, char const* space, unsigned short first,
                   unsigned char count, void* buffer, unsigned char bufferSize, bool throwOnEvent,
                   EUSB4EventCode* codeOut, unsigned char* sizeOut, bool passive)
{
    const Where at(route, adapter, space, first);
    hal::Trace("[Read %d dwords from: route %s, cs %s, DWORD Index 0x%x, DWORDs number %u]\n", int(count), at.text(),
               at.space, at.offset, unsigned(count));
    const CFormattedString failure("HAL Error: Failed to read from: route %s, cs %s, DWORD Index %u, DWORDs number %u",
                                   at.text(), at.space, at.offset, unsigned(count));
    try {
        USB4ControlPortAccess& port = hal::Port();
        const RouteString target = at.Route();
        const EUSB4ConfigurationSpace number = at.Space();
        const EUSB4EventCode result =
            sizeOut != nullptr
                ? port.ReadRegistersFromUSB4ConfigSpace(target, adapter, number, first, count, buffer, bufferSize,
                                                        sizeOut, passive)
                : port.ReadRegistersFromUSB4ConfigSpace(target, adapter, number, first, count, buffer, bufferSize,
                                                        passive);
        if (codeOut != nullptr)
            *codeOut = result;
        if (throwOnEvent && result != NO_ERROR)
            ThrowEvent(CSafeString(failure.Text()), result);
    } catch (std::exception const& thrown) {
        Log().Fail("%s", thrown.what());
        ThrowText(CSafeString(failure.Text()));
    }
}

} // namespace

void HALReadRegistersFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                unsigned short first, unsigned char count, void* buffer,
                                                unsigned char bufferSize, bool passive)
{
    ReadRegisters(route, adapter, space, first, count, buffer, bufferSize, true, nullptr, nullptr, passive);
}

void HALReadRegistersFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                unsigned short first, unsigned char count, void* buffer,
                                                unsigned char bufferSize, EUSB4EventCode* codeOut, bool passive)
{
    ReadRegisters(route, adapter, space, first, count, buffer, bufferSize, false, codeOut, nullptr, passive);
}

void HALReadRegistersFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                unsigned short first, unsigned char count, void* buffer,
                                                unsigned char bufferSize, EUSB4EventCode* codeOut,
                                                unsigned char* sizeOut, bool passive)
{
    ReadRegisters(route, adapter, space, first, count, buffer, bufferSize, false, codeOut, sizeOut, passive);
}

TEST_STATUS HALReadQwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned long* value)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Read from: route %s, cs %s, port %u, offset 0x%x(%u)]\n", at.text(), at.space, at.adapter, at.offset,
               at.offset);
    unsigned long read = 0;
    const EUSB4EventCode result = hal::Reported(
        CFormattedString("HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u", at.text(), at.space,
                         at.adapter, at.offset)
            .Text(),
        [&] { return hal::Port().ReadQwordFromUSB4ConfigSpace(at.Route(), adapter, at.Space(), offset, read); });
    // An error notification is a failed read, as for a dword.
    if (result != NO_ERROR) {
        Log().Write(TEST_STATUS_ERROR, "HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u: %s",
                    at.text(), at.space, at.adapter, at.offset, Description(result));
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Read from config space failed");
    }
    hal::Trace("\t[data=0x%lx]\n", read);
    *value = read;
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadQwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned long* value, bool allowFail)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Read from: route %s cs %s, port %u, offset 0x%x]\n", at.text(), at.space, at.adapter, at.offset);
    try {
        USB4ControlPortAccess& port = hal::Port();
        const SwitchScope allow(port.m_allowResponseTimeout, allowFail || port.m_allowResponseTimeout);
        unsigned long read = 0;
        const EUSB4EventCode result = port.ReadQwordFromUSB4ConfigSpace(at.Route(), adapter, at.Space(), offset, read);
        if (result == NO_ERROR) {
            hal::Trace("\t[data=0x%lx]\n", read);
            *value = read;
        } else if (allowFail && result == RESPONSE_TIMED_OUT) {
            *value = kHALConfigSpaceDeadBeef;
        } else {
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                         "HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u:  %s",
                                         at.text(), at.space, at.adapter, at.offset, Description(result));
        }
    } catch (std::exception const& failure) {
        Log().Error("%s", failure.what());
        if (!allowFail)
            DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u",
                                         at.text(), at.space, at.adapter, at.offset);
    }
    return TEST_STATUS_PASS;
}

TEST_STATUS HALReadQwordFromUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned long* value,
                                                   EUSB4EventCode* codeOut)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Read from: route %s cs %s, port %u, offset 0x%x]\n", at.text(), at.space, at.adapter, at.offset);
    try {
        USB4ControlPortAccess& port = hal::Port();
        const SwitchScope allow(port.m_allowResponseTimeout, true);
        unsigned long read = 0;
        const EUSB4EventCode result = port.ReadQwordFromUSB4ConfigSpace(at.Route(), adapter, at.Space(), offset, read);
        if (codeOut != nullptr)
            *codeOut = result;
        if (result == NO_ERROR) {
            hal::Trace("\t[data=0x%lx]\n", read);
            *value = read;
        }
    } catch (ZelRunTimeException const& failure) {
        // Logged here; the caller judges the failed read by the status.
        Log().Error("%s", failure.what());
        return TEST_STATUS_FAIL;
    }
    return TEST_STATUS_PASS;
}

TEST_STATUS HALWriteDwordToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                           unsigned short offset, unsigned int value, bool allowFail,
                                           EUSB4EventCode* codeOut)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Write to: route %s, cs %s, DWORD 0x%X data 0x%08X]\n", at.text(), at.space, at.offset, value);
    const CSafeString failure(
        CFormattedString("HAL Error: Failed to write to: route %s, cs %s, DWORD %u", at.text(), at.space, at.offset).Text());
    // The event that ended the write, when a router answered.
    EUSB4EventCode answered = NO_ERROR;
    try {
        USB4ControlPortAccess& port = hal::Port();
        const SwitchScope allow(port.m_allowResponseTimeout, allowFail || port.m_allowResponseTimeout);
        const EUSB4EventCode result =
            port.WriteDwordToUSB4ConfigSpace(at.Route(), adapter, at.Space(), offset, value, false);
        if (result == NO_ERROR || (allowFail && result == RESPONSE_TIMED_OUT)) {
            if (codeOut != nullptr)
                *codeOut = result;
            return TEST_STATUS_PASS;
        }
        answered = result;
        ThrowEvent(failure, result);
    } catch (std::exception const& thrown) {
        Log().Error("%s", thrown.what());
        if (!allowFail)
            ThrowText(failure);
        if (codeOut != nullptr)
            *codeOut = answered;
        // A failure before any answer is a failed write, not a success.
        return answered == NO_ERROR ? kFail : TEST_STATUS_PASS;
    }
}

TEST_STATUS HALWriteDwordToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                           unsigned short offset, unsigned int value, EUSB4EventCode* codeOut)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Write to: route %s, cs %s, DWORD 0x%X 0x%X]\n", at.text(), at.space, at.offset, value);
    try {
        const EUSB4EventCode result =
            hal::Port().WriteDwordToUSB4ConfigSpace(at.Route(), adapter, at.Space(), offset, value, false);
        if (codeOut != nullptr)
            *codeOut = result;
        return TEST_STATUS_PASS;
    } catch (std::exception const& thrown) {
        Log().Fail("%s", thrown.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "%s",
                                     CFormattedString("HAL Error: Failed to write to: route %s, cs %s, DWORD %u",
                                                      at.text(), at.space, at.offset));
    }
}

TEST_STATUS HALWriteDwordWithMaskToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int value, unsigned int mask,
                                                   bool passive)
{
    const Where at(route, adapter, space, offset);
    const CSafeString location(
        CFormattedString("route %s, cs %s, port %u, DWORD %u", at.text(), at.space, at.adapter, at.offset).Text());
    try {
        hal::Trace("[Write to: %s 0x%08X]\n", location, value & mask);
        const EUSB4ConfigurationSpace number = at.Space();
        const CFormattedString readFailure("HAL Error: Failed to read from %s", location);
        USB4ControlPortAccess& port = hal::Port();
        const RouteString target = at.Route();
        unsigned int old = 0;
        EUSB4EventCode result = port.ReadDwordFromUSB4ConfigSpace(target, adapter, number, offset, old, nullptr, passive);
        if (result != NO_ERROR)
            ThrowEvent(CSafeString(readFailure.Text()), result);
        hal::Trace("\t[Read prior to Write to: %s = 0x%08X]\n", location, old);
        const unsigned int merged = (value & mask) | (old & ~mask);
        result = port.WriteDwordToUSB4ConfigSpace(target, adapter, number, offset, merged, passive);
        hal::Trace("[Write to:  %s 0x%08X]", location, merged);
        const CFormattedString writeFailure("HAL Error: Failed to write to %s", location);
        if (result != NO_ERROR)
            ThrowEvent(CSafeString(writeFailure.Text()), result);
        return TEST_STATUS_PASS;
    } catch (std::exception const& thrown) {
        Log().Error("%s", thrown.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL error:  Failed to write to:  %s", location);
    }
}

TEST_STATUS HALWriteDwordWithMaskToUSB4ConfigSpace(char const* route, unsigned char adapter, char const* space,
                                                   unsigned short offset, unsigned int value, unsigned int mask,
                                                   EUSB4EventCode* codeOut)
{
    const Where at(route, adapter, space, offset);
    CSafeString location;
    try {
        location = CFormattedString("route %s, cs %s, port %u, DWORD %u", at.text(), at.space, at.adapter, at.offset).Text();
        hal::Trace("[Write to: %s, DWORD 0x%X 0x%08X]\n", location, at.offset, value);
        USB4ControlPortAccess& port = hal::Port();
        const RouteString target = at.Route();
        const EUSB4ConfigurationSpace number = at.Space();
        unsigned int old = 0;
        EUSB4EventCode result = port.ReadDwordFromUSB4ConfigSpace(target, adapter, number, offset, old, nullptr, false);
        if (result == NO_ERROR) {
            hal::Trace("  [Read prior to write: %s 0x%X)", location, old);
            result = port.WriteDwordToUSB4ConfigSpace(target, adapter, number, offset, (value & mask) | (old & ~mask),
                                                      false);
        }
        if (codeOut != nullptr)
            *codeOut = result;
        return TEST_STATUS_PASS;
    } catch (std::exception const& thrown) {
        Log().Fail("%s", thrown.what());
        DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "HAL Error: Failed to read from: %s", location);
    }
}

TEST_STATUS HALWriteQwordWithMaskToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                          unsigned short offset, unsigned long value,
                                                          unsigned long mask)
{
    const Where at(route, adapter, space, offset);
    hal::Trace("[Write to: route %s, port %u, cs %s, DWORD 0x%X 0x%lX]\n", at.text(), at.adapter, at.space, at.offset,
               value);
    const CSafeString readFailure(CFormattedString("HAL Error: Failed to read from: route %s, port %u, cs %s, DWORD %u",
                                                   at.text(), at.adapter, at.space, at.offset)
                                      .Text());
    const CSafeString writeFailure(CFormattedString("HAL Error: Failed to write to: route %s, port %u, cs %s, DWORD %u",
                                                    at.text(), at.adapter, at.space, at.offset)
                                       .Text());
    CSafeString const* step = &readFailure;
    try {
        USB4ControlPortAccess& port = hal::Port();
        const RouteString target = at.Route();
        const EUSB4ConfigurationSpace number = at.Space();
        unsigned long old = 0;
        EUSB4EventCode result = port.ReadQwordFromUSB4ConfigSpace(target, adapter, number, offset, old);
        if (result != NO_ERROR)
            ThrowEvent(readFailure, result);
        step = &writeFailure;
        result = port.WriteQwordToUSB4ConfigSpace(target, adapter, number, offset, (value & mask) | (old & ~mask));
        if (result != NO_ERROR)
            ThrowEvent(writeFailure, result);
        return TEST_STATUS_PASS;
    } catch (std::exception const& thrown) {
        Log().Error("%s", thrown.what());
        ThrowText(*step);
    }
}

TEST_STATUS HALWriteQwordWithMaskToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                                          unsigned short offset, unsigned long value,
                                                          unsigned long mask, EUSB4EventCode* codeOut)
{
    const Where at(route, adapter, space, offset);
    try {
        hal::Trace("[Read QWORD from: route %s, port %u, cs %s, DWORD 0x%X]\n", at.text(), at.adapter, at.space,
                   at.offset);
        USB4ControlPortAccess& port = hal::Port();
        const RouteString target = at.Route();
        const EUSB4ConfigurationSpace number = at.Space();
        unsigned long old = 0;
        EUSB4EventCode result = port.ReadQwordFromUSB4ConfigSpace(target, adapter, number, offset, old);
        if (result != NO_ERROR)
            ThrowEvent(CSafeString(CFormattedString("HAL Error: Failed to read QWORD from: route %s, port %u, cs %s, DWORD "
                                                    "0x%X 0x%lX",
                                                    at.text(), at.adapter, at.space, at.offset, value)
                                       .Text()),
                       result);
        const unsigned long merged = (value & mask) | (old & ~mask);
        hal::Trace("[Write QWORD to: route %s, port %u, cs %s, DWORD 0x%x 0x%lX]\n", at.text(), at.adapter, at.space,
                   at.offset, merged);
        {
            // A write left unanswered is an event the caller judges, as a refused one is.
            const SwitchScope allow(port.m_allowResponseTimeout, true);
            result = port.WriteQwordToUSB4ConfigSpace(target, adapter, number, offset, merged);
        }
        if (result != NO_ERROR) {
            if (codeOut != nullptr)
                *codeOut = result;
            Log().Error("HAL Error: Failed to write QWORD to: route %s, port %u, cs %s, DWORD %u", at.text(), at.adapter,
                        at.space, at.offset);
            return kFail;
        }
        return TEST_STATUS_PASS;
    } catch (std::exception const& thrown) {
        Log().Error("%s", thrown.what());
        throw std::exception();
    }
}

namespace {

void WriteRegisters(char const* route, unsigned char adapter, char const* space, unsigned short first,
                    unsigned char count, void* data, unsigned char dataSize, EUSB4EventCode* codeOut, bool throwOnEvent,
                    bool passive)
{
    const Where at(route, adapter, space, first);
    if (throwOnEvent)
        hal::Trace("[Write to: route %s, cs %s, DWORD Index 0x%x(%u), DWORDs number %u]\n", at.text(), at.space,
                   at.offset, at.offset, unsigned(count));
    else
        hal::Trace("[Write %d dwords to: route %s, cs %s, DWORD Index 0x%x, DWORDs number %u]\n", int(count),
                   at.text(), at.space, at.offset, unsigned(count));
    const CSafeString failure(
        throwOnEvent ? CFormattedString("HAL Error: Failed to write to: route %s, cs %s, uint32_t Index %u, DWORDs number %u",
                                        at.text(), at.space, at.offset, unsigned(count))
                           .Text()
                     : CFormattedString("HAL Error: Failed to write to: route %s, cs %s, DWORD Index %u, DWORDs number %u",
                                        at.text(), at.space, at.offset, unsigned(count))
                           .Text());
    try {
        const EUSB4EventCode result = hal::Port().WriteRegistersToUSB4ConfigSpace(at.Route(), adapter, at.Space(), first,
                                                                                  count, data, dataSize, passive);
        if (codeOut != nullptr)
            *codeOut = result;
        if (throwOnEvent && result != NO_ERROR)
            ThrowEvent(failure, result);
    } catch (std::exception const& thrown) {
        if (throwOnEvent)
            Log().Info("%s", thrown.what());
        else
            Log().Fail("%s", thrown.what());
        ThrowText(failure);
    }
}

} // namespace

void HALWriteRegistersToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                               unsigned short first, unsigned char count, void* data,
                                               unsigned char dataSize, bool passive)
{
    WriteRegisters(route, adapter, space, first, count, data, dataSize, nullptr, true, passive);
}

void HALWriteRegistersToUSB4ConfigurationSpace(char const* route, unsigned char adapter, char const* space,
                                               unsigned short first, unsigned char count, void* data,
                                               unsigned char dataSize, EUSB4EventCode* codeOut, bool passive)
{
    WriteRegisters(route, adapter, space, first, count, data, dataSize, codeOut, false, passive);
}

TEST_STATUS HALGetPortNumberFromUSB4ConfigSpaceReadRequest(char const* route, unsigned char* adapter, bool passive)
{
    const Where at(route, 0, "DEVICE", 0);
    hal::Trace("[Read from: route %s, cs %s, port %u, offset %u(0x%x)]\n", at.text(), at.space, 0u, 0u, 0u);
    return hal::Reported(
        CFormattedString("HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u", at.text(), at.space, 0u, 0u)
            .Text(),
        [&]() -> TEST_STATUS {
            unsigned char answered = 0;
            const EUSB4EventCode result =
                hal::Port().GetAdapterNumberFromUSB4ConfigSpaceReadRequest(at.Route(), answered, passive);
            if (result != NO_ERROR)
                DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                             "HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u:  %s",
                                             at.text(), at.space, 0u, 0u, Description(result));
            hal::Trace("\t[data=0x%x]\n", unsigned(answered));
            *adapter = answered;
            return TEST_STATUS_PASS;
        });
}

void HALSendUSB4ConfigurationSpaceControlPacket(char const* route, unsigned char adapter, char const* space,
                                                unsigned short offset, unsigned int* data, bool interruptEnable,
                                                bool requestStatus, EUSB4ControlProtocol kind,
                                                EUSB4ControlProtocol sofPdf)
{
    const Where at(route, adapter, space, offset);
    TransmitDescriptorParameters descriptor;
    descriptor.m_dataLength = kRawPacketLength;
    descriptor.m_interruptEnable = interruptEnable;
    descriptor.m_requestStatus = requestStatus;
    descriptor.m_eofPdf = kind;
    switch (kind) {
    case PDF_READ:
        hal::Reported(CFormattedString("HAL Error: Failed to read from: route %s, cs %s, port %u, offset %u", at.text(),
                                       at.space, at.adapter, at.offset)
                          .Text(),
                      [&] {
                          hal::Trace("[PDF read register: route %s, cs %s, port %u, offset %u]\n", at.text(), at.space,
                                     at.adapter, at.offset);
                          if (data == nullptr)
                              DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT,
                                                           "Null dword pointer sending USB4 config space control packet");
                          descriptor.m_sofPdf = sofPdf;
                          hal::Port().SendUSB4ControlPacketReadRequest(at.Route(), adapter, at.Space(), offset,
                                                                       descriptor);
                          // The response stays in receive ring 0 for the caller.
                          hal::Trace("\t[data=0x%x]\n", 0u);
                          *data = 0;
                      });
        return;
    case PDF_WRITE:
        hal::Reported(CFormattedString("HAL Error: Failed to write to: route %s, cs %s, port %u, offset %u", at.text(),
                                       at.space, at.adapter, at.offset)
                          .Text(),
                      [&] {
                          if (data == nullptr)
                              DoThrow<ZelRunTimeException>(TEST_STATUS_ABORT, "Internal error:  PDF write buffer is null");
                          hal::Trace("[PDF write register: route %s, cs %s, port %u, offset %u, data 0x%x]\n",
                                     at.text(), at.space, at.adapter, at.offset, *data);
                          hal::Port().SendWriteRequestPacket(at.Route(), adapter, at.Space(), offset, *data,
                                                             interruptEnable, sofPdf);
                      });
        return;
    case PDF_NOTIFICATION:
        hal::Reported(CFormattedString("HAL Error: Failed to send error to: route %s, cs %s", at.text(), at.space).Text(),
                      [&] {
                          descriptor.m_sofPdf = PDF_READ;
                          USB4ControlPortAccess& port = hal::Port();
                          const RouteString target = at.Route();
                          for (unsigned int code = 0; code < kRawErrorNotifications; ++code)
                              port.SendUSB4ControlPacketNotification(target, static_cast<EUSB4EventCode>(code), 0, 0,
                                                                     0, descriptor);
                      });
        return;
    case PDF_NOTIFICATION_ACK:
    case PDF_ENHANCED_NOTIFICATION_ACK: {
        const bool enhanced = kind == PDF_ENHANCED_NOTIFICATION_ACK;
        hal::Reported(CFormattedString("HAL Error: Failed to send %serror acknowledgement packet to: route %s, cs %s, "
                                       "port %u, offset %u",
                                       enhanced ? "enhanced " : "", at.text(), at.space, at.adapter, at.offset)
                          .Text(),
                      [&] {
                          descriptor.m_sofPdf = PDF_INTER_DOMAIN_REQUEST;
                          USB4ControlPortAccess& port = hal::Port();
                          if (enhanced)
                              port.SendUSB4ControlPacketEnhancedNotificationAckPacket(at.Route(), 0, &descriptor);
                          else
                              port.SendUSB4ControlPacketNotificationAck(at.Route(), descriptor);
                      });
        return;
    }
    default: return;
    }
}

namespace {

void SendErrorAcknowledgement(char const* route, char const* what, EUSB4ControlProtocol kind)
{
    Log().Write(TEST_STATUS_PASS, "Sending %sNotification Acknowledgement Packet for Error Notification on %s.", what,
                route != nullptr ? route : "(null)");
    unsigned int zero = 0;
    HALSendUSB4ConfigurationSpaceControlPacket(route, 0, "DEVICE", 0, &zero, true, true, kind, PDF_READ);
}

} // namespace

void HALSendUSB4ErrorNotificationAck(char const* route) { SendErrorAcknowledgement(route, "", PDF_NOTIFICATION_ACK); }

void HALSendUSB4EnhancedErrorNotificationAck(char const* route)
{
    SendErrorAcknowledgement(route, "Enhanced ", PDF_ENHANCED_NOTIFICATION_ACK);
}
