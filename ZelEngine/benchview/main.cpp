#include "benchview/AppEntry.h"

#include "groundwork/ProgramEnd.h"

#include <csignal>

int main(int argc, char** argv)
{
    // Ctrl-C, a kill, a closed terminal or Ctrl-\: while the window runs, the first one ends a run
    // with its report, or the window; before it, and always a second one, the program ends at
    // once. Once the window has closed the first changes nothing, unless the program has not ended
    // within the grace after it.
    program_end::ProgramEnd const programEnd;
    // Output that nobody reads any more (a closed pipe) ends the output, not the program.
    std::signal(SIGPIPE, SIG_IGN);
    return BenchviewMain(argc, argv);
}
