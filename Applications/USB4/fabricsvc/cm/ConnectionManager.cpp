#include "fabricsvc/cm/ConnectionManager.h"

// Read and written on the run thread only.
std::uint64_t ConnectionManager::TRANSITION_TO_CL0 = ConnectionManager::DEFAULT_TRANSITION_TO_CL0;
