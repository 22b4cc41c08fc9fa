#include "benchsim/analyzer/AnalyzerServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <list>
#include <ostream>
#include <stdexcept>
#include <system_error>

#include "analyzer/internal/RequestFrames.h"
#include "benchsim/Bench.h"
#include "benchsim/TemporaryFolder.h"
#include "analyzer/internal/AnalyzerRequest.h"
#include "benchsim/analyzer/AnalyzerFaults.h"
#include "benchsim/fabric/Fabric.h"
#include "benchsim/fabric/Route.h"
#include "benchsim/file/BenchJson.h"
#include "benchsim/operator/OperatorActions.h"
#include "conformkit/state/AppSettings.h"
#include "conformkit/state/AppState.h"

struct AnalyzerServer::Connection {
    std::uint64_t id;
    int descriptor;
    RequestFrames frames;
};

namespace
{
constexpr std::string_view kZeroLength("\0\0\0\0", 4);

// Blocking: the client reads its whole answer before it asks again.
bool SendAll(int descriptor, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(descriptor, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::string VersionText(std::uint16_t word)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%x.%02x", word >> 8, word & 0xFF);
    return text;
}
} // namespace

void AnalyzerPart::make(Bench& bench) const
{
    // A port that is taken or not ours to listen on is the bench file's fault.
    try {
        bench.add<AnalyzerServer>(setup);
    } catch (const std::exception& error) {
        throw BenchFileError(bench.source() + ": member \"analyzer\" cannot be made: " + error.what());
    }
}

AnalyzerServer::StoreFolder::StoreFolder()
    : path(MakeBenchTemporaryFolder("benchsim-analyzer", "analyzer server: cannot make its file folder"))
{
}

AnalyzerServer::StoreFolder::~StoreFolder()
{
    RemoveBenchTemporaryFolder(path);
}

AnalyzerServer::AnalyzerServer(Bench& bench, const AnalyzerSetup& setup)
    : BenchModel(bench, "analyzer"), m_setup(setup),
      m_software(setup, m_folder.path, bench, source()), m_listener(setup.port)
{
    m_wake = ::eventfd(0, EFD_CLOEXEC);
    if (m_wake < 0)
        throw std::system_error(errno, std::generic_category(), "analyzer server: eventfd");
    lendHands(bench);
    m_thread = std::thread([this] { serve(); });
    // The client finds a free port through the run-time setting it reads first.
    if (setup.port == 0 && CAppState::AppStateSet())
        CAppState::AppSettings()->UpdateRuntimeValue("AnalyzerPort", std::to_string(port()));
}

// The operator's "analyzer" action: a unit ("unit", its serial; without it every unit) goes into the
// link of the device router named "device", as a set-up's cabling asks.
void AnalyzerServer::lendHands(Bench& bench)
{
    bench.attachment<OperatorActions>().add("analyzer", *this, [this](const OperatorActionCall& call) {
        const auto device = call.arguments.find("device");
        if (device == call.arguments.end())
            throw OperatorActionError("\"analyzer\" needs the argument \"device\"");
        const fabric::Fabric* fabric = this->bench().find<fabric::Fabric>();
        const std::optional<fabric::Route> route = fabric ? fabric->routeNamed(device->second) : std::nullopt;
        if (!route)
            throw OperatorActionError("\"analyzer\": the fabric has no device router \"" + device->second + "\"");
        std::optional<std::uint32_t> serial;
        if (const auto unit = call.arguments.find("unit"); unit != call.arguments.end()) {
            try {
                serial = static_cast<std::uint32_t>(std::stoul(unit->second));
            } catch (const std::exception&) {
                throw OperatorActionError("\"analyzer\": the unit \"" + unit->second + "\" is no serial number");
            }
        }
        try {
            m_software.cable(serial, route->value());
        } catch (const AnalyzerError& error) {
            throw OperatorActionError(std::string("\"analyzer\": ") + error.what());
        }
    });
}

AnalyzerServer::~AnalyzerServer()
{
    stop();
    ::close(m_wake);
}

void AnalyzerServer::stop()
{
    if (!m_thread.joinable())
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof(one));
    m_thread.join();
}

void AnalyzerServer::describe(std::ostream& out) const
{
    out << "Analyzer server on 127.0.0.1 port " << port() << ": software " << VersionText(m_setup.softwareVersion)
        << " build " << m_setup.softwareBuild << ", " << m_setup.files.size() << " files\n";
    const auto route = [&out](const char* what, const std::vector<std::uint8_t>& levels) {
        if (levels.empty())
            return;
        out << "  " << what << " the device router at";
        for (const std::uint8_t level : levels)
            out << ' ' << static_cast<unsigned>(level);
        out << '\n';
    };
    for (const AnalyzerUnit& unit : m_setup.units) {
        char code[8];
        std::snprintf(code, sizeof(code), "0x%02llx", static_cast<unsigned long long>(unit.hardwareCode & 0xFF));
        out << "  unit " << unit.serial << ": hardware " << code << ", firmware " << unit.firmwareVersion
            << (unit.usb4Mode ? "" : ", restart into USB4 mode needed") << '\n';
        route("  records the link of", unit.link);
    }
    route("in the link of", m_setup.link);
    route("exerciser plays", m_setup.exerciser);
    out << "  UsbUnplugPlug keeps the link out for " << m_setup.unplugTime.count() << " ms\n";
    if (m_setup.linkTrafficPerMs > 0)
        out << "  each end of a live link sends " << m_setup.linkTrafficPerMs << " packets each ms of its own ("
            << m_setup.linkTrafficWhy << ")\n";
}

void AnalyzerServer::serve()
{
    std::list<Connection> connections;
    std::uint64_t nextId = 1;
    for (;;) {
        std::vector<pollfd> watched{{m_wake, POLLIN, 0}, {m_listener.descriptor(), POLLIN, 0}};
        for (const Connection& connection : connections)
            watched.push_back({connection.descriptor, POLLIN, 0});
        if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
            break;
        if (watched[0].revents != 0)
            break;
        if (watched[1].revents & POLLIN) {
            const int client = m_listener.accept();
            if (client >= 0)
                connections.push_back({nextId++, client, {}});
        }
        // Connections accepted just now have no entry yet and wait for the next round.
        std::size_t index = 2;
        for (auto connection = connections.begin(); connection != connections.end(); ++index) {
            if (index >= watched.size() || watched[index].revents == 0 || receive(*connection)) {
                ++connection;
                continue;
            }
            m_software.release(connection->id);
            ::close(connection->descriptor);
            connection = connections.erase(connection);
        }
    }
    for (const Connection& connection : connections)
        ::close(connection.descriptor);
}

bool AnalyzerServer::receive(Connection& connection)
{
    char buffer[64 * 1024];
    const ssize_t got = ::recv(connection.descriptor, buffer, sizeof(buffer), MSG_DONTWAIT);
    if (got < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (got == 0)
        return false;
    connection.frames.append(buffer, static_cast<std::size_t>(got));
    while (auto request = connection.frames.next())
        if (!answer(connection, *request))
            return false;
    if (connection.frames.garbled()) {
        events().refused(source(), "a client sent a frame without the \"TLApi\" tag; its connection is closed");
        return false;
    }
    return true;
}

bool AnalyzerServer::answer(Connection& connection, const std::string& request)
{
    if (faultOn(analyzerfaults::kSilentReply))
        return true;
    const std::string reply = m_software.answer(connection.id, request);
    if (faultOn(analyzerfaults::kZeroLengthReply))
        return SendAll(connection.descriptor, kZeroLength);
    if (faultOn(analyzerfaults::kTruncatedReply)) {
        SendAll(connection.descriptor, HalfResponseFrame(reply));
        return false;
    }
    return SendAll(connection.descriptor, ResponseFrame(reply));
}
