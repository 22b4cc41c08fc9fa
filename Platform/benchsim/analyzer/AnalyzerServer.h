#pragma once
// The analyzer computer's remote automation server: listens on 127.0.0.1 only and answers
// each request frame with one response frame from the analyzer software, on a thread of its
// own. The files of the analyzer computer live in a folder of this bench.
#include <cstdint>
#include <filesystem>
#include <thread>

#include "benchsim/BenchBuilder.h"
#include "benchsim/BenchModel.h"
#include "benchsim/analyzer/AnalyzerSetup.h"
#include "benchsim/analyzer/AnalyzerSoftware.h"
#include "benchsim/analyzer/LoopbackListener.h"

// The builder's part that makes one.
struct AnalyzerPart : BenchPart {
    AnalyzerSetup setup;
    explicit AnalyzerPart(AnalyzerSetup s) : setup(std::move(s)) {}
    void make(Bench& bench) const override;
};

class AnalyzerServer : public BenchModel
{
public:
    // Listens before it returns. With the setup's port 0 it takes a free port and, in an
    // application, writes it to the run-time setting "AnalyzerPort" for the client.
    AnalyzerServer(Bench& bench, const AnalyzerSetup& setup);
    ~AnalyzerServer() override;
    // Ends the serving thread, releasing its connections while the other models still stand.
    void stop() override;

    void describe(std::ostream& out) const override;
    std::uint16_t port() const noexcept { return m_listener.port(); }
    // Where the analyzer computer's drives are: "C:\x" is <folder>/C/x, with the setup's files.
    const std::filesystem::path& storeFolder() const
    {
        m_software.installFiles();
        return m_folder.path;
    }

private:
    struct Connection;
    void lendHands(Bench& bench);
    void serve();
    // False when the connection is to be closed.
    bool receive(Connection& connection);
    bool answer(Connection& connection, const std::string& request);

    // Made for this bench and removed with it.
    struct StoreFolder {
        StoreFolder();
        ~StoreFolder();
        StoreFolder(const StoreFolder&) = delete;
        StoreFolder& operator=(const StoreFolder&) = delete;
        std::filesystem::path path;
    };

    const AnalyzerSetup m_setup;
    const StoreFolder m_folder;
    // Used by the serving thread only, but for the operator's cabling (its own lock).
    AnalyzerSoftware m_software;
    LoopbackListener m_listener;
    int m_wake = -1;
    std::thread m_thread;
};
