#pragma once
// A chapter benchmark's runs held to the matrix: the row of an expectations list for the run's
// suite, bench and VIF gives its exit status and the verdict of each test (and the lines and
// requirements the matrix looks for), so the benchmark notices a changed verdict as the matrix does
// and follows the list as it is kept.
#include "SuiteTiming.h"

#include <filesystem>

// The check against the row of `list` (below the programs' folder) that runs `suite` on `timing`'s
// bench with its VIF and vendor list. A run of part of the suite (`timing`'s suite text is not the
// suite file's: some groups left out) is held to the row's verdicts of the tests it runs and to its
// exit status; the row's console and report lines and its suite result are the whole suite's.
// Throws when the list holds no such row, or more than one, or the row runs otherwise than the
// benchmark does.
SuiteCheck MatrixRowCheck(const std::filesystem::path& programs, const char* list, const char* suite,
                          const SuiteTiming& timing);
