#include "benchview/AppEntry.h"

#include "groundwork/SignalExit.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Ctrl-C, a kill or a closed terminal: while the window runs, the first one ends a run with
    // its report; otherwise, and always a second one, the program ends at once, leaving neither
    // the run's temporary folder nor the lock.
    signal_exit::Install({SIGINT, SIGTERM, SIGHUP});
    return BenchviewMain(argc, argv);
}
