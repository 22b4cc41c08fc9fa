#pragma once
// A program run on a real pseudo-terminal, with the test as its operator:
// wait for a text to appear, then type the answer.
#include <optional>
#include <string>
#include <vector>

namespace benchcmdtest {

class TerminalSession
{
public:
    // Starts `program` with `arguments` in `folder`, on a terminal of its own that
    // is an xterm (TERM), whatever the test's. With `input`, standard input is
    // that file instead of the terminal (output stays on it).
    TerminalSession(const std::string& program, const std::vector<std::string>& arguments, const std::string& folder,
                    const std::optional<std::string>& input = std::nullopt);
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // True once `text` has appeared after the point of the last WaitFor.
    bool WaitFor(const std::string& text);
    void Type(const std::string& text);
    // Sends the program a signal.
    void Signal(int signal);
    int ProcessId() const { return m_Child; }
    // Reads to the end and gives the exit code (-1 when the program did not
    // end normally or not in time).
    int Finish();
    // As Finish, typing `key` each time `prompt` appears anew.
    int FinishAnswering(const std::string& prompt, const std::string& key);
    // Reads while the program runs and gives its exit code as Finish does once it has ended,
    // without waiting for the end of the output: its keeper may hold the terminal a while longer.
    int ExitCode();
    const std::string& Output() const { return m_Output; }
    // How often `text` appears in everything written so far.
    std::size_t Count(const std::string& text) const;

private:
    bool ReadSome();
    int Reaped(int status);

    int m_Controller = -1;
    int m_Child = -1;
    std::string m_Output;
    std::size_t m_Seen = 0;
    std::optional<int> m_ExitCode;
};

} // namespace benchcmdtest
