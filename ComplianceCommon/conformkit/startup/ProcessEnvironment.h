#pragma once
// The process environment as the framework reads it (through the application state).
#include "groundwork/SafeString.h"

class CProcessEnvironment
{
public:
    // The variable's value in UTF-8, read from the running process; empty when unset.
    CSafeString Value(basic_sv_wrapper<char> const& name) const;
};
