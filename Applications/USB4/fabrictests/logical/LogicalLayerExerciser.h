#pragma once
// What the chapter's exerciser tests share: their frame (the LogicalLayer fixture, the UFP flow
// on EX_DEV_UFP1 alone, the verbose-output note) and the link modes of their DFP starts.
#include "fabrictests/core/ExerciserFrame.h"

// `rsfec`: the generation file's RS-FEC flag (the lane error tests that count ordered set errors
// write it off).
ExerciserTestInfo LogicalLayerExerciserTest(const char* title, const char* shortName, TestSpeed speed,
                                            bool rsfec = true);

// The enumeration parameters most of the chapter's DFP starts take: all zero, RS-FEC on.
inline ExerciserEnumParams RsFecOnlyParams() { return MakeEnumParams({0, 0, 0, 0, 0, 0, 0, 1, 0}); }
