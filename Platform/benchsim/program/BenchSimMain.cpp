// benchsim: checks a bench file and prints its topology, or lists the fault
// switches a bench file may turn on.
//
//   benchsim show <bench file>
//   benchsim faults
#include <cstring>
#include <iostream>
#include <memory>

#include "benchsim/Bench.h"
#include "benchsim/FaultSwitch.h"
#include "benchsim/file/BenchFile.h"

namespace {

int Usage()
{
    std::cerr << "usage: benchsim show <bench file>\n"
                 "       benchsim faults\n";
    return 2;
}

int Show(const char* file)
{
    try {
        const std::unique_ptr<Bench> bench = BenchFile::Read(file).buildUnique();
        bench->describe(std::cout);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "benchsim: " << error.what() << '\n';
        return 1;
    }
}

int Faults()
{
    for (const FaultSwitch* fault : FaultCatalogue::All())
        std::cout << fault->name() << ": " << fault->text() << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "show") == 0)
        return Show(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "faults") == 0)
        return Faults();
    return Usage();
}
