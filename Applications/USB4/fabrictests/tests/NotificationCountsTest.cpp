// TD 6.005 in the test process on the chapter bench (configuration-layer.json, the exerciser
// below the hub's downstream port, set-up type 10): the notifications counted for each timeout,
// at least two while they wait for their acknowledgement, and one alone where the router sends
// them once. The exerciser's programs read the generation file of this process's application.
#include "PcieBench.h"

#include "fabrictests/configuration_layer/ConfigurationLayerTests.h"
#include "fabrictests/setup/SetupTypes.h"

#include "benchsim/analyzer/AnalyzerServer.h"
#include "benchsim/analyzer/RemoteFileStore.h"

#include <fstream>
#include <iterator>
#include <string>

namespace {

constexpr const char* kNotificationRemoteData = "C:\\ProgramData\\Norvane Test Suite\\";
constexpr const char* kNotificationBenchApplication = "benchcmd\\Lecroy";
constexpr const char* kNotificationTestApplication = "FabricTestsTests_T\\Lecroy";
constexpr const char* kNotificationPrograms[] = {"Quorren\\Lecroy\\Exerciser\\Host\\TD.6.005\\TD.6.005 P1 host.usb4g",
                                     "Quorren\\Lecroy\\Exerciser\\Host\\TD.6.005\\TD.6.005 P2 host.usb4g"};

class NotificationCounts : public PcieBenchTest
{
protected:
    bool Run(std::initializer_list<const char*> faults)
    {
        Install("configuration-layer.json", faults);
        const AnalyzerServer& server = *TheBench().find<AnalyzerServer>();
        const auto remote = [&](const std::string& path) {
            return server.storeFolder() / RemoteFileStore::Relative(kNotificationRemoteData + path);
        };
        for (const char* program : kNotificationPrograms) {
            std::string text = ReadAll(remote(program));
            for (std::size_t at = text.find(kNotificationBenchApplication); at != std::string::npos;
                 at = text.find(kNotificationBenchApplication, at))
                text.replace(at, std::string(kNotificationBenchApplication).size(), kNotificationTestApplication);
            std::ofstream(remote(program), std::ios::binary) << text;
        }
        const std::string generation = "\\Exerciser\\TestConfiguration.ginc";
        const std::filesystem::path ours = remote(kNotificationTestApplication + generation);
        std::filesystem::create_directories(ours.parent_path());
        std::filesystem::copy_file(remote(kNotificationBenchApplication + generation), ours,
                                   std::filesystem::copy_options::overwrite_existing);
        m_State.Clear();
        return TD_6_005_NotificationAcknowledgementTest(nullptr, 0, EX_HUB_DFP1);
    }
    static std::string ReadAll(const std::filesystem::path& file)
    {
        std::ifstream in(file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(NotificationCounts, EachTimeoutCountsResentNotificationsUnlessTheRouterSendsThemOnce)
{
    ASSERT_TRUE(Run({})) << Failures();
    for (const char* code : {"ERR_LINK", "ERR_HEC"}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Count(std::string("Verified that notification packet was retried.")), 6u);
        EXPECT_EQ(Count(std::string(" ") + code + " notification packets received."), 3u);
        EXPECT_FALSE(Logged("Did not detect a retried notification packet."));
    }

    EXPECT_FALSE(Run({"router.notification.not_resent"}));
    for (const char* code : {"ERR_LINK", "ERR_HEC"}) {
        SCOPED_TRACE(code);
        const std::string single =
            std::string("1 ") + code + " notification packets received.  Did not detect a retried notification packet.";
        EXPECT_EQ(Count(single), 3u) << "one for each timeout";
        EXPECT_EQ(StatusOf(single), TEST_STATUS_ERROR);
    }
    EXPECT_EQ(StatusOf("USB4: 6.6.1"), TEST_STATUS_FAIL);
}

} // namespace
