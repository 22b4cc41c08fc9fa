#include "internal/ControllerBackend.h"

namespace kernelgate {

std::vector<std::shared_ptr<ControllerBackend>> DiscoverControllers() { return {}; }

} // namespace kernelgate
