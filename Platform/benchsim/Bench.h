#pragma once
// The simulated bench: the models that stand in for the hardware this machine
// lacks, their event log, their fault switches and their time (the process
// clock of groundwork, which ZEL_TIME_SCALE speeds up). One bench serves the
// process: made from the bench file that ZEL_BENCH or the setting
// "SimulatedBench" names (Attach), or installed by a test from its builder
// (BenchBuilder::install). Every seam reaches it through Bench::Current().
//
// Adding to the bench:
// - A model: a class derived from BenchModel in a file of its own (hostif/
//   HostInterface.h is one), made by a BenchPart that the builder holds. Give
//   BenchBuilder a call that adds the part (BenchBuilder::hostInterface is one;
//   a call that refines the last model uses last<Part>()). The model finds the
//   others through Bench::models<T>() and logs through events().
// - A bench-file section: a reader in a file of its own that turns the JSON
//   into builder calls, registered by a BenchSection object at namespace scope
//   under its member path ("host.hostInterfaces"; "host" becomes a group of
//   sections). See hostif/HostInterfaceSection.cpp. Members and values are
//   checked with BenchJson, whose errors name the member and the file.
// - A fault: a FaultSwitch object at namespace scope in the model's source
//   file, named "<model>.<part>.<fault>" with one line of text; the model asks
//   faultOn(switch). It joins the catalogue `benchsim faults` lists, and the
//   bench file's "faults" member switches it on by name.
// - Per-bench state of a seam (the device files of the kestrel seam): a class
//   constructible from Bench&, reached with attachment<T>().
// - An operator action (what the operator's hands do when a prompt asks for
//   them: "unplug", "plug", "move", "power_cycle"): the model that carries it
//   out registers a handler under the action's name when it is made, with
//   bench.attachment<OperatorActions>().add(name, *this, handler); see
//   operator/OperatorActions.h. The rules of the bench file's "operator"
//   section name the actions.

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "benchsim/BenchModel.h"
#include "benchsim/EventLog.h"
#include "benchsim/FaultSwitch.h"
#include "groundwork/Clock.h"

class BenchBuilder;

class Bench
{
public:
    // An empty bench; `source` names where it came from in `benchsim show`.
    explicit Bench(std::string source = "builder");
    // Makes the builder's faults and parts (see BenchBuilder::build).
    explicit Bench(const BenchBuilder& builder);
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    template <class Model, class... Args>
    Model& add(Args&&... args)
    {
        auto model = std::make_unique<Model>(*this, std::forward<Args>(args)...);
        Model& made = *model;
        m_Models.push_back(std::move(model));
        return made;
    }

    // The models of one kind, in the order they were added.
    template <class Model>
    std::vector<Model*> models() const
    {
        std::vector<Model*> found;
        for (const auto& model : m_Models)
            if (auto* typed = dynamic_cast<Model*>(model.get()))
                found.push_back(typed);
        return found;
    }
    // The model of that kind with that name; the first of its kind for an empty name.
    template <class Model>
    Model* find(std::string_view name = {}) const
    {
        for (Model* model : models<Model>())
            if (name.empty() || model->name() == name)
                return model;
        return nullptr;
    }
    const std::vector<std::unique_ptr<BenchModel>>& allModels() const noexcept { return m_Models; }

    EventLog& events() noexcept { return m_Events; }
    FaultSet& faults() noexcept { return m_Faults; }
    const FaultSet& faults() const noexcept { return m_Faults; }
    // The bench's time is the process clock's.
    static Clock::time_point now() { return Clock::now(); }
    // The time scale the bench file asks for; 0 when it names none.
    std::uint32_t timeScale() const noexcept { return m_TimeScale; }
    // The bench file asks for the stepped clock.
    bool stepped() const noexcept { return m_Stepped; }
    const std::string& source() const noexcept { return m_Source; }
    // Distinguishes benches over the life of the process (an address may come back).
    std::uint64_t serial() const noexcept { return m_Serial; }

    // Per-bench state of a seam, made on first use and dropped with the bench.
    template <class T>
    T& attachment()
    {
        std::lock_guard lock(m_AttachmentMutex);
        auto& slot = m_Attachments[std::type_index(typeid(T))];
        if (!slot)
            slot = std::make_unique<Holder<T>>(*this);
        return static_cast<Holder<T>&>(*slot).value;
    }

    // The topology, as `benchsim show` prints it.
    void describe(std::ostream& out) const;

    // The bench of the process, or null when none is selected or installed.
    static Bench* Current();
    // Makes `bench` the bench of the process and hands back the one it replaces.
    static std::unique_ptr<Bench> Install(std::unique_ptr<Bench> bench);
    // Makes the bench of the process from a bench file unless it has one; the
    // file's time scale becomes the process clock's unless ZEL_TIME_SCALE is set; its stepped
    // clock always does (a bench that needs it is not undone by the environment).
    // Throws BenchFileError.
    static Bench& Attach(const std::string& benchFile);

private:
    struct AttachmentBase {
        virtual ~AttachmentBase() = default;
    };
    template <class T>
    struct Holder : AttachmentBase {
        explicit Holder(Bench& bench) : value(bench) {}
        T value;
    };

    std::string m_Source;
    std::uint64_t m_Serial;
    std::uint32_t m_TimeScale = 0;
    bool m_Stepped = false;
    EventLog m_Events;
    FaultSet m_Faults;
    // Declared before the attachments, which may refer to models, so they outlive them.
    std::vector<std::unique_ptr<BenchModel>> m_Models;
    std::mutex m_AttachmentMutex;
    std::map<std::type_index, std::unique_ptr<AttachmentBase>> m_Attachments;
};

// A test's bench, installed as the bench of the process for the guard's life;
// the bench it replaced comes back afterwards.
class ScopedBench
{
public:
    explicit ScopedBench(std::unique_ptr<Bench> bench);
    ~ScopedBench();
    ScopedBench(const ScopedBench&) = delete;
    ScopedBench& operator=(const ScopedBench&) = delete;

    Bench& operator*() const noexcept { return *m_Bench; }
    Bench* operator->() const noexcept { return m_Bench; }

private:
    Bench* m_Bench;
    std::unique_ptr<Bench> m_Previous;
};
