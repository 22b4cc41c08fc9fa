#pragma once
// The texts of the configuration layer's codes (event codes, opcodes,
// capabilities, adapter states and types, versions, traffic kinds, PCI access
// status, sideband targets) and the field-by-field dumps of three adapter and
// port registers. The USB4 helper offers them as its own members.
//
// Texts for values outside a table are built with the indenting formatter and
// so begin with the current indentation; fixed texts carry none.

#include "fabricsvc/packets/PacketTypes.h"
#include "fabricsvc/texts/USB4Values.h"
#include "groundwork/SafeString.h"

class CUSB4Texts
{
public:
    static CSafeString EventCodeStr(EUSB4EventCode code);
    static CSafeString EventCodeDescription(EUSB4EventCode code);
    static CSafeString EventCodeDescription(EUSB4EventCode code, unsigned char eventInfo);
    // A sentence about the router's answer.
    static CSafeString EventCodeDescription(EUSB4EventCode code, ENotificationIsResponseToRequest response);
    static CSafeString EventCodeDescription(EUSB4EventCode code, ENotificationIsResponseToRequest response,
                                            unsigned char eventInfo);

    static CSafeString CapabilityIDStr(ECapabilityID id);
    static CSafeString AdapterStateStr(EAdapterState state);
    static CSafeString ControlPacketStr(EUSB4TrafficObjectType type);
    static CSafeString AdapterTypeStr(EUSB4AdapterType type);
    static CSafeString USB4VersionStr(EUSB4Version version);
    static CSafeString coreCodeStr(CORE_ERROR_CODE code);
    static CSafeString PortCapTargetString(USB4_PORT_CAP_TARGET target);

    // Each logs the register's fields with status 0; a null caption is an empty one.
    void Dump_LANE_ADP_CS_1(unsigned int value, char const* caption) const;
    void Dump_PORT_CS_1(unsigned int value, char const* caption) const;
    void Dump_LANE_ADP_CS_2_ErrorsReported(unsigned int value, char const* caption) const;
    void Dump_LANE_ADP_CS_2_ErrorsEnabled(unsigned int value, char const* caption) const;
};

CSafeString OpcodeName(ERouterOpcode opcode);
char const* PCIE_LTSSM_String(unsigned int state);
