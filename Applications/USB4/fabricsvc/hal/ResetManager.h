#pragma once
// ResetManager: resets a router through its router configuration space by a
// fixed run of masked writes to registers the register record names, then a
// write request that is not waited for. Nothing in the system calls it; with
// the record's defaults it stops at its first write (the registers are not
// named in this system).

class RouteString;
class USB4ControlPortAccess;
class USB4Device;

class ResetManager
{
public:
    void TRPOCReset(USB4ControlPortAccess& port, const char* routeText);
    // The same with the register record given (the tests' hook).
    void TRPOCReset(USB4ControlPortAccess& port, const char* routeText, USB4Device const& record);
};
