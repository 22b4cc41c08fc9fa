#include "kernelgate/KernelGate.h"

#include "internal/ControllerBackend.h"
#include "internal/DriverInstances.h"
#include "internal/StatusWord.h"
#include "kernelgate/XhciRegisters.h"
#include "groundwork/Clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace {

using kernelgate::ControllerBackend;

// Protocol speed IDs by the test services' speed numbering (0 low ... 6 Gen2x2).
constexpr std::array<std::uint8_t, 7> kPortSpeedBySpeed = {
    xhci::PSIV_LOW, xhci::PSIV_FULL, xhci::PSIV_HIGH, xhci::PSIV_GEN1X1,
    xhci::PSIV_GEN2X1, xhci::PSIV_GEN1X2, xhci::PSIV_GEN2X2};

std::uint8_t PortSpeedOf(std::uint8_t speed)
{
    return speed < kPortSpeedBySpeed.size() ? kPortSpeedBySpeed[speed] : 0;
}

constexpr std::uint8_t kControlType = 0;
constexpr std::uint8_t kIsochronousType = 1;
constexpr std::uint8_t kBulkType = 2;
constexpr std::uint8_t kDirectionIn = 0x80;

// One opened endpoint, or one stream of an endpoint opened with streams.
struct EndpointHandle {
    std::uint32_t backendHandle = 0;
    std::uint8_t slotId = 0;
    std::uint8_t address = 0;
    std::uint8_t transferType = 0;
    bool stream = false;
    std::vector<std::uintptr_t> streams;
    // The setup stage of a control transfer run step by step.
    BenchXhciSetup pendingSetup{};
    bool setupSent = false;
    bool dataSent = false;
    ZEL_CHECK_OVERRUN_UNDERRUN underruns{};
    ZEL_CHECK_OVERRUN_UNDERRUN overruns{};
};

struct DmaBuffer {
    std::vector<std::uint8_t> bytes;

    bool Holds(std::uint32_t offset, std::uint32_t length) const
    {
        return offset <= bytes.size() && length <= bytes.size() - offset;
    }
};

// Writes a completion to the request's status word. A transfer the device has
// not answered is given up after the request's time-out; a completion whose
// event was lost leaves the word as the caller preset it.
void Complete(_XHCI_TRANSFER_REQUEST& request, const BenchXhciCompletion& completion)
{
    std::uint32_t word = 0;
    switch (completion.outcome) {
    case bench_xhci::Lost:
        return;
    case bench_xhci::Pending:
        Clock::sleep_for(std::chrono::milliseconds(request.timeoutMs));
        word = kernelgate::StatusWord(kernelgate::condition::TimedOut, 0);
        break;
    default:
        word = kernelgate::CompletionStatusWord(completion.code, completion.bytes);
        break;
    }
    if (request.status != nullptr)
        *request.status = word;
}

// Single-step phases.
enum : std::uint32_t { StepSetup = 0, StepData = 1, StepStatus = 2 };

} // namespace

struct CKernelGate::Impl {
    CDriverHandles* handles = nullptr;
    std::shared_ptr<ControllerBackend> controller;
    std::mutex mutex;
    // Handles are numbers never given twice, so a stale handle finds nothing
    // even when a new endpoint or buffer takes the old one's memory.
    std::uintptr_t nextHandle = 1;
    std::map<std::uintptr_t, std::unique_ptr<EndpointHandle>> endpoints;
    std::map<std::uintptr_t, std::unique_ptr<DmaBuffer>> buffers;
    // Per slot: the context the address commands use.
    std::map<std::uint8_t, BenchXhciSlot> slots;
    struct ArmedNotification {
        _DEV_NOTIFICATION_TYPE* record;
        CDriverEvent* event;
    };
    std::deque<ArmedNotification> armed;
    EventCompleter completer = nullptr;
    bool interruptsEnabled = false;

    // Hands the controller's pending notifications to the armed requests; the mutex is held.
    void DeliverNotifications()
    {
        BenchXhciNotification pending{};
        while (!armed.empty() && controller && controller->TakeNotification(pending)) {
            const ArmedNotification request = armed.front();
            armed.pop_front();
            *request.record = _DEV_NOTIFICATION_TYPE{pending.type, pending.slotId, pending.value, {0, 0}};
            if (completer != nullptr && request.event != nullptr)
                completer(request.event, 0);
        }
    }

    static std::uintptr_t Key(void* handle) { return reinterpret_cast<std::uintptr_t>(handle); }
    static void* HandleOf(std::uintptr_t key) { return reinterpret_cast<void*>(key); }

    EndpointHandle* Find(void* handle)
    {
        auto it = endpoints.find(Key(handle));
        return it == endpoints.end() ? nullptr : it->second.get();
    }

    EndpointHandle* FindIsochronous(void* handle)
    {
        EndpointHandle* endpoint = Find(handle);
        return endpoint != nullptr && endpoint->transferType == kIsochronousType ? endpoint : nullptr;
    }

    std::uintptr_t Add(std::unique_ptr<EndpointHandle> endpoint)
    {
        const std::uintptr_t key = nextHandle++;
        endpoints.emplace(key, std::move(endpoint));
        return key;
    }

    DmaBuffer* FindBuffer(void* handle)
    {
        auto it = buffers.find(Key(handle));
        return it == buffers.end() ? nullptr : it->second.get();
    }

    std::uint8_t SlotOfHandle(void* handle)
    {
        EndpointHandle* endpoint = Find(handle);
        return endpoint == nullptr ? 0 : endpoint->slotId;
    }

    bool PortInRange(std::uint8_t port)
    {
        std::uint32_t params = 0;
        if (port == 0 || !controller->ReadRegister(ZEL_REG_CAPABILITY, xhci::HCSPARAMS1, params))
            return false;
        return port <= ((params & xhci::HCSPARAMS1_MAX_PORTS_MASK) >> xhci::HCSPARAMS1_MAX_PORTS_SHIFT);
    }

    void ForgetSlot(std::uint8_t slotId)
    {
        slots.erase(slotId);
        for (auto it = endpoints.begin(); it != endpoints.end();) {
            if (it->second->slotId == slotId)
                it = endpoints.erase(it);
            else
                ++it;
        }
    }

    // Runs a request on the endpoint its handle names (a control endpoint or
    // not, as wanted) and writes its completion once the lock is let go, since
    // a request the device does not answer waits out its time-out. False when
    // no such endpoint is open or run has no completion for the request.
    template <typename Run>
    bool Carry(_XHCI_TRANSFER_REQUEST* request, bool control, Run run)
    {
        if (!controller || request == nullptr)
            return false;
        std::optional<BenchXhciCompletion> completion;
        {
            std::lock_guard lock(mutex);
            EndpointHandle* endpoint = Find(request->endpointHandle);
            if (endpoint == nullptr || (endpoint->transferType == kControlType) != control)
                return false;
            completion = run(*endpoint);
        }
        if (!completion)
            return false;
        Complete(*request, *completion);
        return true;
    }

    static BenchXhciSetup SetupOf(const _XHCI_TRANSFER_REQUEST& request)
    {
        BenchXhciSetup setup{};
        setup.bmRequestType = static_cast<std::uint8_t>(request.setup0 & 0xFF);
        setup.bRequest = static_cast<std::uint8_t>(request.setup0 >> 8);
        setup.wValue = request.wValue;
        setup.wIndex = request.wIndex;
        setup.wLength = request.wLength;
        return setup;
    }
};


CKernelGate::CKernelGate(CDriverHandles* handles) : m_pImpl(std::make_unique<Impl>())
{
    m_pImpl->handles = handles;
    m_InitCompleted = handles != nullptr;
}

CKernelGate::~CKernelGate() = default;

bool CKernelGate::SelectHostController(std::uint32_t index)
{
    if (m_pImpl->handles == nullptr)
        return false;
    const auto& controllers = m_pImpl->handles->m_pImpl->controllers;
    if (index >= controllers.size())
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    if (m_pImpl->controller != controllers[index]) {
        m_pImpl->endpoints.clear();
        m_pImpl->slots.clear();
    }
    m_pImpl->controller = controllers[index];
    return true;
}

bool CKernelGate::AccessRegister(ZEL_REG_SELECTOR selector, std::uint32_t* value, bool read)
{
    if (!m_pImpl->controller || value == nullptr)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    const bool done = read ? m_pImpl->controller->ReadRegister(selector.space, selector.offset, *value)
                           : m_pImpl->controller->WriteRegister(selector.space, selector.offset, *value);
    // A register access is where the driver would have taken its interrupt.
    m_pImpl->DeliverNotifications();
    return done;
}

bool CKernelGate::AccessRegister64(ZEL_REG_SELECTOR selector, std::uint64_t* value, bool read)
{
    if (!m_pImpl->controller || value == nullptr)
        return false;
    ZEL_REG_SELECTOR high = selector;
    high.offset += 4;
    std::uint32_t low32 = static_cast<std::uint32_t>(*value);
    std::uint32_t high32 = static_cast<std::uint32_t>(*value >> 32);
    if (!AccessRegister(selector, &low32, read) || !AccessRegister(high, &high32, read))
        return false;
    if (read)
        *value = (static_cast<std::uint64_t>(high32) << 32) | low32;
    return true;
}

bool CKernelGate::AccessConfigSpace(std::uint32_t offset, std::uint32_t length, std::uint8_t* buffer, bool read)
{
    if (!m_pImpl->controller || buffer == nullptr)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->controller->AccessConfigSpace(offset, length, buffer, read);
}

bool CKernelGate::GetHostControllerID(wchar_t* buffer)
{
    if (!m_pImpl->controller || buffer == nullptr)
        return false;
    const BenchXhciIdentity identity = m_pImpl->controller->Identity();
    const std::string id(identity.identifier, strnlen(identity.identifier, sizeof identity.identifier));
    const std::size_t count = std::min<std::size_t>(id.size(), kHostControllerIdLength - 1);
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = static_cast<unsigned char>(id[i]);
    buffer[count] = L'\0';
    return true;
}

bool CKernelGate::GetHostInfoExt(ZEL_HOST_INFO_EXT* info)
{
    if (!m_pImpl->controller || info == nullptr)
        return false;
    const BenchXhciIdentity identity = m_pImpl->controller->Identity();
    info->vendorId = identity.vendorId;
    info->deviceId = identity.deviceId;
    info->revision = identity.revision;
    info->interfaceVersion = identity.interfaceVersion;
    return true;
}

bool CKernelGate::GetControllerInfo(std::uint32_t& pageSize, std::uint8_t* addressing64, std::uint8_t* contextSize64)
{
    if (!m_pImpl->controller || addressing64 == nullptr || contextSize64 == nullptr)
        return false;
    const BenchXhciIdentity identity = m_pImpl->controller->Identity();
    pageSize = identity.pageSize;
    *addressing64 = identity.addressing64;
    *contextSize64 = identity.contextSize64;
    return true;
}

bool CKernelGate::SendRequest(_XHCI_TRANSFER_REQUEST* request)
{
    return m_pImpl->Carry(request, true, [&](EndpointHandle& endpoint) {
        return std::optional(m_pImpl->controller->Control(endpoint.backendHandle, Impl::SetupOf(*request),
                                                          static_cast<std::uint8_t*>(request->buffer),
                                                          request->length));
    });
}

bool CKernelGate::Transfer(_XHCI_TRANSFER_REQUEST* request)
{
    return m_pImpl->Carry(request, false, [&](EndpointHandle& endpoint) {
        const bool endpointIn = (endpoint.address & kDirectionIn) != 0;
        if ((request->read != 0) != endpointIn)
            return std::optional(BenchXhciCompletion{bench_xhci::Completed, bench_xhci::TrbError, 0});
        return std::optional(m_pImpl->controller->Transfer(
            endpoint.backendHandle, static_cast<std::uint8_t*>(request->buffer), request->length));
    });
}

bool CKernelGate::DoControlTransferSingleStep(_XHCI_TRANSFER_REQUEST* request)
{
    return m_pImpl->Carry(request, true, [&](EndpointHandle& endpoint) -> std::optional<BenchXhciCompletion> {
        // A stage that moves nothing on the bus completes at once.
        BenchXhciCompletion completion{bench_xhci::Completed, bench_xhci::Success, 0};
        switch (request->phase) {
        case StepSetup:
            endpoint.pendingSetup = Impl::SetupOf(*request);
            endpoint.setupSent = true;
            endpoint.dataSent = false;
            return completion;
        case StepData:
        case StepStatus:
            if (!endpoint.setupSent)
                return std::nullopt;
            if (request->phase == StepData || !endpoint.dataSent) {
                const bool withData = request->phase == StepData;
                completion = m_pImpl->controller->Control(
                    endpoint.backendHandle, endpoint.pendingSetup,
                    withData ? static_cast<std::uint8_t*>(request->buffer) : nullptr, withData ? request->length : 0);
                endpoint.dataSent = true;
            }
            if (request->phase == StepStatus)
                endpoint.setupSent = false;
            return completion;
        default:
            return std::nullopt;
        }
    });
}

bool CKernelGate::HCReset()
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->endpoints.clear();
    m_pImpl->slots.clear();
    return m_pImpl->controller->Reset();
}

bool CKernelGate::DeleteSlot(std::uint8_t slotId)
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    // Slot 0 stands for every slot this gate enabled.
    std::vector<std::uint8_t> slots;
    if (slotId != 0)
        slots.push_back(slotId);
    else
        for (const auto& entry : m_pImpl->slots)
            slots.push_back(entry.first);
    bool ok = true;
    for (std::uint8_t slot : slots) {
        m_pImpl->ForgetSlot(slot);
        ok = m_pImpl->controller->DisableSlot(slot) && ok;
    }
    return ok;
}

bool CKernelGate::SetDefaultDeviceState(std::uint8_t slotId)
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->controller->ResetDevice(slotId);
}

bool CKernelGate::EnableSlot(ZEL_XHCI_ENUMERATE* record, std::uint32_t size)
{
    if (!m_pImpl->controller || record == nullptr || size < sizeof(ZEL_XHCI_ENUMERATE))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    const std::uint8_t slotId = m_pImpl->controller->EnableSlot();
    if (slotId == 0)
        return false;
    record->slotId = slotId;
    m_pImpl->slots[slotId] = {};
    return true;
}

bool CKernelGate::InitializeInputContext(ZEL_XHCI_ENUMERATE* record, std::uint32_t size)
{
    if (!m_pImpl->controller || record == nullptr || size < sizeof(ZEL_XHCI_ENUMERATE))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    auto slot = m_pImpl->slots.find(record->slotId);
    if (slot == m_pImpl->slots.end() || !m_pImpl->PortInRange(record->rootPort))
        return false;
    BenchXhciSlot& context = slot->second;
    context.rootPort = record->rootPort;
    context.portSpeed = PortSpeedOf(record->speed);
    context.routeString = record->routeString;
    context.ttHubSlotId = record->ttHubSlotId;
    context.ttPort = record->ttHubPort;
    context.maxPacketSize0 = record->maxPacketSize0;
    return context.portSpeed != 0;
}

bool CKernelGate::SetupDefaultEndpoint(ZEL_XHCI_ENUMERATE* record, std::uint32_t size)
{
    if (!m_pImpl->controller || record == nullptr || size < sizeof(ZEL_XHCI_ENUMERATE))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    auto slot = m_pImpl->slots.find(record->slotId);
    if (slot == m_pImpl->slots.end())
        return false;
    if (record->maxPacketSize0 != 0)
        slot->second.maxPacketSize0 = record->maxPacketSize0;
    return true;
}

bool CKernelGate::SetAddress(ZEL_XHCI_ENUMERATE* record, std::uint32_t size)
{
    if (!m_pImpl->controller || record == nullptr || size < sizeof(ZEL_XHCI_ENUMERATE))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    auto slot = m_pImpl->slots.find(record->slotId);
    if (slot == m_pImpl->slots.end())
        return false;
    // A record carrying only the slot addresses the device with the context
    // the slot was set up with.
    std::uint8_t address = 0;
    if (!m_pImpl->controller->AddressDevice(record->slotId, slot->second, record->blockSetAddress != 0, address))
        return false;
    if (record->blockSetAddress == 0)
        record->address = address;
    return true;
}

bool CKernelGate::EvaluateContext(ZEL_XHCI_ENUMERATE* record, std::uint32_t size)
{
    if (!m_pImpl->controller || record == nullptr || size < sizeof(ZEL_XHCI_ENUMERATE))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    // The packet-size form names the slot by its default endpoint's handle.
    const std::uint8_t slotId = record->ep0Handle != nullptr ? m_pImpl->SlotOfHandle(record->ep0Handle) : record->slotId;
    auto slot = m_pImpl->slots.find(slotId);
    if (slot == m_pImpl->slots.end())
        return false;
    if (!m_pImpl->controller->EvaluateContext(slotId, record->maxPacketSize0))
        return false;
    slot->second.maxPacketSize0 = record->maxPacketSize0;
    return true;
}

bool CKernelGate::SetHubParameters(ZEL_XHCI_ENUMERATE* record, std::uint32_t size)
{
    if (!m_pImpl->controller || record == nullptr || size < sizeof(ZEL_XHCI_ENUMERATE))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    if (m_pImpl->slots.count(record->slotId) == 0 || record->isHub == 0)
        return false;
    return m_pImpl->controller->ConfigureHub(record->slotId, record->numberOfHubPorts, false);
}

bool CKernelGate::RootPortControl(std::uint8_t port, std::uint32_t operation, std::uint32_t value,
                                  std::uint32_t /*reserved*/)
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    if (!m_pImpl->PortInRange(port))
        return false;
    const std::uint32_t portsc = xhci::PortRegister(port, xhci::PORTSC_OFFSET);
    std::uint32_t current = 0;
    if (operation != PortWrite && !m_pImpl->controller->ReadRegister(ZEL_REG_OPERATIONAL, portsc, current))
        return false;
    const std::uint32_t kept = current & xhci::PORTSC_PRESERVE_MASK;
    switch (operation) {
    case PortReset:
        return m_pImpl->controller->WriteRegister(ZEL_REG_OPERATIONAL, portsc, kept | xhci::PORTSC_PR);
    case PortPower:
        return m_pImpl->controller->WriteRegister(ZEL_REG_OPERATIONAL, portsc, kept | xhci::PORTSC_PP);
    case PortWrite:
        return m_pImpl->controller->WriteRegister(ZEL_REG_OPERATIONAL, portsc, value);
    case PortWarmReset:
        return m_pImpl->controller->WriteRegister(ZEL_REG_OPERATIONAL, portsc, kept | xhci::PORTSC_WPR);
    default:
        return false;
    }
}

bool CKernelGate::GetRootPortStatus(std::uint8_t port, std::uint32_t* portsc, std::uint32_t size)
{
    if (!m_pImpl->controller || portsc == nullptr || size < sizeof(std::uint32_t))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->PortInRange(port) &&
           m_pImpl->controller->ReadRegister(ZEL_REG_OPERATIONAL, xhci::PortRegister(port, xhci::PORTSC_OFFSET),
                                             *portsc);
}

bool CKernelGate::GetRootPortLinkInfo(std::uint8_t port, std::uint32_t* portli)
{
    if (!m_pImpl->controller || portli == nullptr)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->PortInRange(port) &&
           m_pImpl->controller->ReadRegister(ZEL_REG_OPERATIONAL, xhci::PortRegister(port, xhci::PORTLI_OFFSET),
                                             *portli);
}

bool CKernelGate::ResetRootHubPort(std::uint8_t port) { return RootPortControl(port, PortReset, 0, 0); }

bool CKernelGate::OpenEndPointHandleXHCI(void** handle, std::uint8_t slotId, std::uint8_t /*port*/,
                                         std::uint8_t endpointNumber, std::uint8_t directionIn,
                                         std::uint8_t transferType, std::uint32_t maxPacketSize,
                                         std::uint8_t maxBurst, std::uint16_t bytesPerInterval,
                                         std::uint8_t interval, std::uint8_t mult, std::uint8_t /*hubFlag*/,
                                         std::uint8_t /*hubPorts*/, std::uint8_t /*errorCount*/)
{
    if (!m_pImpl->controller || handle == nullptr || transferType > 3)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    if (m_pImpl->slots.count(slotId) == 0)
        return false;
    BenchXhciEndpoint setup{};
    setup.address = static_cast<std::uint8_t>((endpointNumber & 0x0F) | (directionIn != 0 ? kDirectionIn : 0));
    if (transferType == kControlType)
        setup.address &= 0x0F;
    setup.transferType = transferType;
    setup.maxPacketSize = maxPacketSize;
    setup.maxBurst = maxBurst;
    setup.mult = mult;
    setup.interval = interval;
    setup.bytesPerInterval = bytesPerInterval;
    const std::uint32_t backendHandle = m_pImpl->controller->OpenEndpoint(slotId, setup);
    if (backendHandle == 0)
        return false;
    auto endpoint = std::make_unique<EndpointHandle>();
    endpoint->backendHandle = backendHandle;
    endpoint->slotId = slotId;
    endpoint->address = setup.address;
    endpoint->transferType = transferType;
    *handle = Impl::HandleOf(m_pImpl->Add(std::move(endpoint)));
    return true;
}

bool CKernelGate::CloseEndPointHandle(void* handle, std::uint32_t /*endpointAddress*/, std::uint8_t /*transferType*/)
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    EndpointHandle* endpoint = m_pImpl->Find(handle);
    if (endpoint == nullptr || endpoint->stream)
        return false;
    const bool closed = m_pImpl->controller->CloseEndpoint(endpoint->backendHandle);
    for (std::uintptr_t stream : endpoint->streams)
        m_pImpl->endpoints.erase(stream);
    m_pImpl->endpoints.erase(Impl::Key(handle));
    return closed;
}

bool CKernelGate::OpenStreamsHandles(std::uint8_t slotId, std::uint8_t port, std::uint8_t endpointNumber,
                                     std::uint8_t directionIn, std::uint8_t transferType,
                                     std::uint32_t maxPacketSize, std::uint8_t maxBurst,
                                     std::uint16_t bytesPerInterval, std::uint8_t interval, std::uint8_t mult,
                                     std::uint8_t hubFlag, std::uint8_t hubPorts, std::uint16_t /*streamParameter*/,
                                     std::uint16_t streams, void** handles)
{
    // Streams belong to bulk endpoints only.
    if (handles == nullptr || streams == 0 || transferType != kBulkType)
        return false;
    void* main = nullptr;
    if (!OpenEndPointHandleXHCI(&main, slotId, port, endpointNumber, directionIn, transferType, maxPacketSize,
                                maxBurst, bytesPerInterval, interval, mult, hubFlag, hubPorts, 3))
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    EndpointHandle* endpoint = m_pImpl->Find(main);
    handles[0] = main;
    for (std::uint16_t i = 1; i <= streams; ++i) {
        auto stream = std::make_unique<EndpointHandle>(*endpoint);
        stream->stream = true;
        stream->streams.clear();
        const std::uintptr_t key = m_pImpl->Add(std::move(stream));
        endpoint->streams.push_back(key);
        handles[i] = Impl::HandleOf(key);
    }
    return true;
}

bool CKernelGate::CloseStreamsHandles(void* handle) { return CloseEndPointHandle(handle, 0, kBulkType); }

bool CKernelGate::ResetEndPoint(std::uint8_t slotId, std::uint8_t endpointNumber, std::uint8_t directionIn,
                                bool keepState)
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    const std::uint8_t address =
        static_cast<std::uint8_t>((endpointNumber & 0x0F) | (directionIn != 0 ? kDirectionIn : 0));
    return m_pImpl->controller->ResetEndpoint(slotId, address, keepState);
}

bool CKernelGate::GetEndpointState(void* handle, std::uint8_t* state)
{
    if (!m_pImpl->controller || state == nullptr)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    EndpointHandle* endpoint = m_pImpl->Find(handle);
    return endpoint != nullptr && m_pImpl->controller->EndpointState(endpoint->backendHandle, *state);
}

bool CKernelGate::GetDevNotification(_DEV_NOTIFICATION_TYPE* notification, CDriverEvent* event)
{
    if (!m_pImpl->controller || notification == nullptr)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->armed.push_back({notification, event});
    m_pImpl->DeliverNotifications();
    return true;
}

void CKernelGate::SetEventCompleter(EventCompleter completer)
{
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->completer = completer;
}

std::uint32_t CKernelGate::CancelIo(CDriverEvent* event)
{
    std::lock_guard lock(m_pImpl->mutex);
    std::erase_if(m_pImpl->armed, [event](const Impl::ArmedNotification& request) {
        return event == nullptr || request.event == event;
    });
    return 0;
}

bool CKernelGate::SetInterruptsEnabled(bool enabled)
{
    if (!m_pImpl->controller)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    m_pImpl->interruptsEnabled = enabled;
    return true;
}

bool CKernelGate::ClearIsochCounters(void* handle)
{
    std::lock_guard lock(m_pImpl->mutex);
    EndpointHandle* endpoint = m_pImpl->FindIsochronous(handle);
    if (endpoint == nullptr)
        return false;
    endpoint->underruns = {};
    endpoint->overruns = {};
    return true;
}

bool CKernelGate::CheckIsochUnderrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts)
{
    std::lock_guard lock(m_pImpl->mutex);
    EndpointHandle* endpoint = m_pImpl->FindIsochronous(handle);
    if (endpoint == nullptr || counts == nullptr)
        return false;
    *counts = endpoint->underruns;
    return true;
}

bool CKernelGate::CheckIsochOverrun(void* handle, ZEL_CHECK_OVERRUN_UNDERRUN* counts)
{
    std::lock_guard lock(m_pImpl->mutex);
    EndpointHandle* endpoint = m_pImpl->FindIsochronous(handle);
    if (endpoint == nullptr || counts == nullptr)
        return false;
    *counts = endpoint->overruns;
    return true;
}

bool CKernelGate::GetDriverVersion(std::uint32_t& version)
{
    version = kDriverVersion;
    return true;
}

bool CKernelGate::GetMaxStreamsDriver(std::uint32_t& streams)
{
    if (!m_pImpl->controller)
        return false;
    std::uint32_t params = 0;
    std::lock_guard lock(m_pImpl->mutex);
    if (!m_pImpl->controller->ReadRegister(ZEL_REG_CAPABILITY, xhci::HCCPARAMS1, params))
        return false;
    const std::uint32_t maxPsa = (params & xhci::HCCPARAMS1_MAX_PSA_MASK) >> xhci::HCCPARAMS1_MAX_PSA_SHIFT;
    streams = maxPsa == 0 ? 0 : (1u << (maxPsa + 1));
    return true;
}

bool CKernelGate::Write80() { return m_pImpl->controller != nullptr; }

bool CKernelGate::AllocateBuffer(std::uint32_t size, std::uint32_t /*flags*/, void*& address, void*& handle,
                                 std::uint64_t& physical)
{
    if (size == 0)
        return false;
    std::lock_guard lock(m_pImpl->mutex);
    auto buffer = std::make_unique<DmaBuffer>();
    buffer->bytes.assign(size, 0);
    address = buffer->bytes.data();
    physical = reinterpret_cast<std::uintptr_t>(buffer->bytes.data());
    const std::uintptr_t key = m_pImpl->nextHandle++;
    handle = Impl::HandleOf(key);
    m_pImpl->buffers.emplace(key, std::move(buffer));
    return true;
}

bool CKernelGate::FreeBuffer(void* handle)
{
    std::lock_guard lock(m_pImpl->mutex);
    return m_pImpl->buffers.erase(Impl::Key(handle)) == 1;
}

bool CKernelGate::ReadBuffer(void* handle, std::uint32_t offset, std::uint32_t length, void* data)
{
    std::lock_guard lock(m_pImpl->mutex);
    DmaBuffer* buffer = m_pImpl->FindBuffer(handle);
    if (buffer == nullptr || data == nullptr || !buffer->Holds(offset, length))
        return false;
    std::memcpy(data, buffer->bytes.data() + offset, length);
    return true;
}

bool CKernelGate::WriteBuffer(void* handle, std::uint32_t offset, std::uint32_t length, const void* data)
{
    std::lock_guard lock(m_pImpl->mutex);
    DmaBuffer* buffer = m_pImpl->FindBuffer(handle);
    if (buffer == nullptr || data == nullptr || !buffer->Holds(offset, length))
        return false;
    std::memcpy(buffer->bytes.data() + offset, data, length);
    return true;
}
