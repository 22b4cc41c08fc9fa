#include "benchview/AppEntry.h"

#include "groundwork/SignalExit.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Ctrl-C, a kill or a closed terminal: while the window runs, the first one ends a run with
    // its report; otherwise, and always a second one, the program ends at once, leaving neither
    // the run's temporary folder nor the lock. Once a run's report is written, and again once the
    // window has closed, the first changes nothing and only a second ends it at once, also once
    // the signal thread has ended as main returns, while the static objects go.
    signal_exit::SignalThread const signalThread({SIGINT, SIGTERM, SIGHUP});
    // Output that nobody reads any more (a closed pipe) ends the output, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    return BenchviewMain(argc, argv);
}
