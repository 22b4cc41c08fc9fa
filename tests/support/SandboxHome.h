#pragma once
#include <filesystem>

namespace benchtest {

// Points HOME and the XDG folders at a fresh temporary folder, so tests never
// touch the real home. Returns that folder; it is removed at process exit.
const std::filesystem::path& SandboxHome();

// Makes HOME and the XDG folders (the system ones too) below root and points the environment at them.
void PointHomeAt(const std::filesystem::path& root);

} // namespace benchtest
