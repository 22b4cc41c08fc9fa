#pragma once

// Flushes the output with a refresh when a scope ends, with the user abort paused
// for that flush, so leaving a scope never raises the abort signal.
class CReturnFlushOutput
{
public:
    CReturnFlushOutput() = default;
    ~CReturnFlushOutput();
    CReturnFlushOutput(const CReturnFlushOutput&) = delete;
    CReturnFlushOutput& operator=(const CReturnFlushOutput&) = delete;
};
