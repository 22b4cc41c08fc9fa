#pragma once
// Whether the simulated bench serves this process, and the entry points of
// the bench library for the seams. ZEL_BENCH=<bench file>, or the setting
// "SimulatedBench" (the environment wins), selects it; without either nothing
// of the bench is loaded, unless a test has installed a bench in the process.
// The seams load the bench library by name and never link it.
#include <string>

namespace SimulatedBench {

// The bench file ZEL_BENCH names, else the setting "SimulatedBench"; empty when none.
std::string SelectedFile();
// A bench file is selected, or a test installed a bench.
bool Selected();
// An entry point of the bench library while a bench serves the process (made
// from the selected file on first use); null otherwise. A bench file that
// cannot be made is logged once, at error status, with what is wrong in it.
void* Entry(const char* name);
// At start-up: makes the selected bench before anything reaches for it; throws
// ZelAppException naming what is wrong with the bench file.
void Start();

} // namespace SimulatedBench
