#pragma once
// The prompt object of library tests on a bench: it shows nothing itself; the
// bench's operator answers in the person's place, and a prompt nobody answers
// closes unanswered.

namespace benchtest {

// Installs a fresh one as the application state's user input (and the Qt
// signaler the prompts need, once per process).
void InstallOperatorAnsweredPrompts();

} // namespace benchtest
