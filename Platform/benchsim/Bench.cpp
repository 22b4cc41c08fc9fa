#include "benchsim/Bench.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <sstream>

#include "benchsim/BenchBuilder.h"
#include "benchsim/file/BenchFile.h"
#include "benchsim/operator/Operator.h"
#include "groundwork/TimeScale.h"

namespace {

std::atomic<std::uint64_t> g_NextSerial{1};

struct ProcessBench {
    std::mutex mutex;
    std::unique_ptr<Bench> owned;
    std::atomic<Bench*> current{nullptr};
};

ProcessBench& TheProcessBench()
{
    static ProcessBench process;
    return process;
}

// Programs the process starts from another folder (the time calculation runs in its own) read
// the bench that ZEL_BENCH names: a relative path becomes absolute for them.
void InheritAbsolute(const std::string& benchFile)
{
    const char* named = std::getenv("ZEL_BENCH");
    if (!named || benchFile != named || std::filesystem::path(benchFile).is_absolute())
        return;
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(benchFile, failed);
    if (!failed)
        setenv("ZEL_BENCH", absolute.c_str(), 1);
}

void Indented(std::ostream& out, const std::string& lines)
{
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);)
        out << "  " << line << '\n';
}

} // namespace

Bench::Bench(std::string source) : m_Source(std::move(source)), m_Serial(g_NextSerial++) {}

Bench::Bench(const BenchBuilder& builder) : Bench(builder.m_Source)
{
    m_TimeScale = builder.m_TimeScale;
    m_Stepped = builder.m_Stepped;
    // Faults first: a model may look at its switches while it is made.
    for (const FaultSwitch* fault : builder.m_Faults)
        m_Faults.turnOn(*fault);
    for (const auto& part : builder.m_Parts)
        part->make(*this);
}

Bench::~Bench()
{
    // Attachments may refer to models: they go first.
    m_Attachments.clear();
    for (const auto& model : m_Models)
        model->stop();
    m_Models.clear();
}

void Bench::describe(std::ostream& out) const
{
    out << "Bench: " << m_Source << '\n';
    if (m_Stepped)
        out << "Time scale: stepped (every clock reading moves the clock on)\n";
    else if (m_TimeScale != 0)
        out << "Time scale: " << m_TimeScale << " times real time\n";
    else
        out << "Time scale: real time\n";
    out << "Models:\n";
    if (m_Models.empty())
        out << "  none\n";
    for (const auto& model : m_Models) {
        std::ostringstream lines;
        model->describe(lines);
        Indented(out, lines.str());
    }
    const std::vector<const FaultSwitch*> faults = m_Faults.switchedOn();
    out << "Faults switched on:" << (faults.empty() ? " none" : "") << '\n';
    for (const FaultSwitch* fault : faults)
        out << "  " << fault->name() << ": " << fault->text() << '\n';
}

Bench* Bench::Current()
{
    return TheProcessBench().current.load(std::memory_order_acquire);
}

std::unique_ptr<Bench> Bench::Install(std::unique_ptr<Bench> bench)
{
    ProcessBench& process = TheProcessBench();
    std::lock_guard lock(process.mutex);
    process.current.store(bench.get(), std::memory_order_release);
    std::swap(process.owned, bench);
    // Before the bench it replaces goes, with its operator.
    Operator::ObservePromptsOf(process.owned.get());
    return bench;
}

Bench& Bench::Attach(const std::string& benchFile)
{
    ProcessBench& process = TheProcessBench();
    std::lock_guard lock(process.mutex);
    if (process.owned)
        return *process.owned;
    const BenchBuilder builder = BenchFile::Read(benchFile);
    InheritAbsolute(benchFile);
    // The clock comes before the models: they power on at its present time, so the real time a
    // loaded machine takes between making them and installing it is no part of the bench's time.
    if (builder.m_Stepped)
        InstallSteppedClock();
    else if (builder.m_TimeScale != 0 && ReadTimeScale().factor == 0)
        InstallTimeScale(builder.m_TimeScale);
    std::unique_ptr<Bench> bench = builder.buildUnique();
    process.current.store(bench.get(), std::memory_order_release);
    process.owned = std::move(bench);
    Operator::ObservePromptsOf(process.owned.get());
    return *process.owned;
}

ScopedBench::ScopedBench(std::unique_ptr<Bench> bench)
    : m_Bench(bench.get()), m_Previous(Bench::Install(std::move(bench)))
{
}

ScopedBench::~ScopedBench()
{
    (void)Bench::Install(std::move(m_Previous));
}
