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
// Makes the bench of the selected file unless the process has one; true while
// a bench serves. A bench file that cannot be made is logged once, at error
// status, with what is wrong in it, which `error` receives too.
bool Attach(std::string* error = nullptr);
// An entry point of the bench library while a bench serves the process (after
// Attach); null otherwise.
void* Entry(const char* name);
// At start-up: makes the selected bench before anything reaches for it and prints
// "Simulated bench: <file>"; throws ZelAppException naming what is wrong with the bench file.
void Start();

} // namespace SimulatedBench
