#pragma once
// A call made by a job in the background of a real pseudo-terminal, as a shell with job control
// leaves one started with `&`: the terminal stops it (SIGTTOU, SIGTTIN) when it changes the
// terminal's modes or reads it. What the call gave, and how it left the job and the terminal.
#include <functional>
#include <string>

#include <termios.h>

namespace benchtest {

struct SBackgroundCall {
    bool done = false;    // the call ended and its outcome came back, in time
    bool stopped = false; // the terminal stopped the job (it is ended then)
    std::string outcome;  // what the call gave
    termios before{};     // the terminal's modes before the call
    termios after{};      // and after it
    bool keyLeft = false; // typed input still waits on the terminal afterwards
};

// Starts a terminal whose session leader keeps its foreground, gives `prepare` its controller's
// side (to set modes, or type: then it says so, and the call waits for the typed input to arrive),
// then runs `call` in a job of its own on it (the terminal is its standard input, output and
// error).
SBackgroundCall CallInTheBackground(std::function<bool(int controller)> const& prepare,
                                    std::function<std::string()> const& call);

} // namespace benchtest
