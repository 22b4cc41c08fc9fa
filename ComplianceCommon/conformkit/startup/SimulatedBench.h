#pragma once
// The simulated bench as the system's seams reach it: the bench library,
// loaded at run time (never linked), and its entry points by name.
#include <stdexcept>
#include <string>

// The bench file the process selects: ZEL_BENCH, else the setting "SimulatedBench"; empty for none.
std::string SelectedBenchFile();

// The loaded bench library when a bench serves the process (one installed by
// a test, or the one the selected bench file describes, which is made here if
// need be); null when none is selected. Throws std::runtime_error when a
// selected bench cannot be loaded or made.
void* ServingBenchLibrary();

// An entry point of the bench library; throws std::runtime_error when it has none.
void* ResolveBenchEntry(void* library, const char* name);

template <typename Entry>
Entry ResolveBenchEntry(void* library, const char* name)
{
    return reinterpret_cast<Entry>(ResolveBenchEntry(library, name));
}
