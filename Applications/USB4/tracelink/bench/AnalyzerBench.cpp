// 10,000 exchanges of a method with a text result (IUsbTrace::GetName) through the client
// against the bench's analyzer server, beside 10,000 exchanges of the same request and
// response bytes over a bare loopback socket; prints both and their ratio.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "ScriptedPeer.h"
#include "TracelinkHarness.h"
#include "benchsim/Bench.h"
#include "benchsim/BenchBuilder.h"
#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/LoopbackListener.h"
#include "tracelink/protocol/AnalyzerSocket.h"
#include "tracelink/remote/ApiInterface.h"
#include "tracelink/remote/IUsbAnalyzer.h"
#include "tracelink/remote/IUsbTrace.h"

namespace
{
constexpr int kExchanges = 10000;
using Steady = std::chrono::steady_clock;

void SendAll(int descriptor, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t sent = ::send(descriptor, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0)
            throw std::runtime_error("bare exchange: send failed");
        done += static_cast<std::size_t>(sent);
    }
}

bool ReceiveAll(int descriptor, std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::recv(descriptor, bytes.data() + done, bytes.size() - done, 0);
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

int ConnectTo(std::uint16_t port)
{
    const int descriptor = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (descriptor < 0 || ::connect(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
        throw std::runtime_error("bare exchange: cannot connect");
    return descriptor;
}

// The frame the client sends for one call, as a peer receives it.
std::string Frame(const std::function<void(const std::shared_ptr<CAnalyzerSocket>&)>& call)
{
    ScriptedPeer peer({ScriptedPeer::Answer(R"({"result": "1"})")});
    {
        auto socket = std::make_shared<CAnalyzerSocket>(CSafeString("127.0.0.1"), peer.Port());
        call(socket);
    }
    return peer.Frames().at(0);
}

// One exchange of whole frames on a plain connection: the response frame, length included.
std::string Exchange(int descriptor, const std::string& request)
{
    SendAll(descriptor, request);
    std::string length(4, '\0');
    if (!ReceiveAll(descriptor, length))
        throw std::runtime_error("no answer from the analyzer server");
    std::string text((std::size_t(std::uint8_t(length[0])) << 24) | (std::size_t(std::uint8_t(length[1])) << 16) |
                         (std::size_t(std::uint8_t(length[2])) << 8) | std::uint8_t(length[3]),
                     '\0');
    ReceiveAll(descriptor, text);
    if (text.find("\"error\"") != std::string::npos)
        throw std::runtime_error("the analyzer server refused a request: " + text);
    return length + text;
}

std::uint64_t ResultId(const std::string& response)
{
    const std::size_t digits = response.find_first_of("0123456789", 4);
    return std::stoull(response.substr(digits));
}

// The timed client's session, made of the client's own frames on a plain connection with a
// unit of its own: its last request and response are the client's but for the ids and the
// trace's name, which have the same lengths.
std::pair<std::string, std::string> GetNameFrames(std::uint16_t port, std::uint16_t serial)
{
    const int descriptor = ConnectTo(port);
    const std::uint64_t instance = ResultId(Exchange(descriptor, Frame([](const auto& s) { CApiInterface(s).CreateInstance(); })));
    Exchange(descriptor, Frame([&](const auto& s) { IUsbAnalyzer22(s, instance).BindUnit(serial); }));
    Exchange(descriptor, Frame([&](const auto& s) {
                 IUsbAnalyzer22(s, instance).StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
             }));
    const std::uint64_t trace = ResultId(Exchange(
        descriptor, Frame([&](const auto& s) { IUsbAnalyzer22(s, instance).StopRecordingAndWaitForTrace(); })));
    std::string request = Frame([&](const auto& s) { IUsbTrace12(s, trace).GetName(); });
    std::string response = Exchange(descriptor, request);
    ::close(descriptor);
    return {std::move(request), std::move(response)};
}

double BareSeconds(const std::string& request, const std::string& response)
{
    LoopbackListener listener(0);
    std::thread server([&] {
        const int client = listener.accept();
        std::string frame(request.size(), '\0');
        while (client >= 0 && ReceiveAll(client, frame))
            SendAll(client, response);
        ::close(client);
    });
    const int descriptor = ConnectTo(listener.port());
    std::string answer(response.size(), '\0');
    const auto start = Steady::now();
    for (int i = 0; i < kExchanges; ++i) {
        SendAll(descriptor, request);
        ReceiveAll(descriptor, answer);
    }
    const auto elapsed = Steady::now() - start;
    ::close(descriptor);
    server.join();
    if (answer != response)
        throw std::runtime_error("bare exchange: the answer changed");
    return std::chrono::duration<double>(elapsed).count();
}
} // namespace

int main()
{
    try {
        tracelinktest::TracelinkHarness harness(Quiet, false);
        AnalyzerSetup setup;
        setup.units = {{20001, 0x13, 112, 7, true, {}}, {20002, 0x13, 112, 7, true, {}}};
        //   [Analyzer computer] units 20001 and 20002
        ScopedBench bench = BenchBuilder().analyzer(setup).install();
        const std::uint16_t port = bench->find<AnalyzerServer>()->port();
        const auto [request, response] = GetNameFrames(port, 20002);

        auto socket = std::make_shared<CAnalyzerSocket>(CSafeString("127.0.0.1"), port);
        CApiInterface api(socket);
        IUsbAnalyzer22 analyzer(socket, api.CreateInstance());
        analyzer.BindUnit(20001);
        analyzer.StartRecording("DO_NOT_CHANGE_RECORDING_OPTIONS");
        IUsbTrace12 trace(socket, analyzer.StopRecordingAndWaitForTrace());

        std::size_t names = 0;
        const auto start = Steady::now();
        for (int i = 0; i < kExchanges; ++i)
            names += trace.GetName().size();
        const double client = std::chrono::duration<double>(Steady::now() - start).count();

        const double bare = BareSeconds(request, response);

        std::printf("exchanges: %d (request %zu bytes, response %zu bytes, %zu name characters)\n", kExchanges,
                    request.size(), response.size(), names);
        std::printf("client against the bench's server: %.2f us per exchange\n", client / kExchanges * 1e6);
        std::printf("bare loopback socket: %.2f us per exchange\n", bare / kExchanges * 1e6);
        std::printf("ratio: %.2f (target <= 3)\n", client / bare);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "analyzer_bench: %s\n", error.what());
        return 1;
    }
}
