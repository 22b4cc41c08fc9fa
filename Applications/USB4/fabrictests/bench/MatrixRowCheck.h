#pragma once
// A chapter benchmark's runs held to the matrix: the row of an expectations list for the run's
// suite, bench and VIF gives the verdict of each test (and the lines and requirements the matrix
// looks for), so the benchmark notices a changed verdict as the matrix does and follows the list
// as it is kept.
#include "SuiteTiming.h"

#include <filesystem>

// The check against the row of `list` (below the programs' folder) that runs `suite` on `bench`
// with `vif` (null: none). Throws when the list holds no such row, or more than one.
SuiteCheck MatrixRowCheck(const std::filesystem::path& programs, const char* list, const char* suite, const char* bench,
                          const char* vif);
