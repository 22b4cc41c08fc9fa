#include "benchview/AppEntry.h"

int main(int argc, char** argv)
{
    return BenchviewMain(argc, argv);
}
