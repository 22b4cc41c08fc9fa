#pragma once
// Every downstream facing USB4 port of a router back to two enabled lanes,
// with a downstream port reset; neither waits for the link to come back.
#include "groundwork/SafeString.h"

// Waits 200 ms, then the logged reset procedure.
void enableSetupDFPLanes(const CSafeString& route);
// Pulses the reset bit itself, without waiting first.
void enableAndResetSetupDFPLanes(const CSafeString& route);
