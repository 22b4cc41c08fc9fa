#include "benchview/AppEntry.h"

#include "groundwork/SignalExit.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Ctrl-C or a kill during a run leaves neither the run's temporary folder nor the lock.
    signal_exit::Install({SIGINT, SIGTERM});
    return BenchviewMain(argc, argv);
}
