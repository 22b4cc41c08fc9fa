#pragma once
// The analyzer computer's remote automation server: listens on 127.0.0.1 only and answers
// each request frame with one response frame from the analyzer software, on a thread of its own.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/AnalyzerSoftware.h"
#include "benchsim/analyzer/LoopbackListener.h"

class AnalyzerServer
{
public:
    // Listens on the setup's port (0: a free one) before it returns.
    AnalyzerServer(AnalyzerSetup setup, std::filesystem::path storeRoot);
    ~AnalyzerServer();
    AnalyzerServer(const AnalyzerServer&) = delete;
    AnalyzerServer& operator=(const AnalyzerServer&) = delete;

    std::uint16_t port() const noexcept { return m_listener.port(); }
    AnalyzerFaultSwitches& faults() noexcept { return m_faults; }

    // Runs f on the analyzer software while no request is being answered.
    template <typename F>
    auto withSoftware(F&& f)
    {
        std::lock_guard lock(m_softwareMutex);
        return f(m_software);
    }

    // What the server refused and why (frames in another protocol), oldest first.
    std::vector<std::string> complaints() const;

private:
    struct Connection;
    void serve();
    // False when the connection is to be closed.
    bool receive(Connection& connection);
    bool answer(Connection& connection, const std::string& request);
    void complain(std::string text);

    AnalyzerFaultSwitches m_faults;
    std::mutex m_softwareMutex;
    AnalyzerSoftware m_software;
    LoopbackListener m_listener;
    int m_wake = -1;
    mutable std::mutex m_complaintsMutex;
    std::vector<std::string> m_complaints;
    std::thread m_thread;
};
