#pragma once
// The instances behind a set of driver handles.
#include "kernelgate/KernelGate.h"
#include "internal/ControllerBackend.h"

#include <memory>
#include <vector>

struct CDriverHandles::Impl {
    std::vector<std::shared_ptr<kernelgate::ControllerBackend>> controllers;
};
