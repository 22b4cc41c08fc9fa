#include "KestrelTestSupport.h"

#include <sys/ioctl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "conformkit/input/UserInputCmdLine.h"
#include "groundwork/QtSignaler.h"
#include "kestrellib/KestrelIoctl.h"

namespace fs = std::filesystem;

namespace kestreltest {

SysfsTree::SysfsTree()
{
    std::string pattern = (fs::temp_directory_path() / "kestrel-sysfs-XXXXXX").string();
    m_Root = mkdtemp(pattern.data());
    fs::create_directories(m_Root / "drivers" / "pci:kestrel");
    fs::create_directories(m_Root / "drivers" / "platform:kestrel");
    fs::create_directories(m_Root / "dev");
    // Every driver directory holds the module link.
    fs::create_directories(m_Root / "module");
    fs::create_directory_symlink("../../module", m_Root / "drivers" / "pci:kestrel" / "module");
    fs::create_directory_symlink("../../module", m_Root / "drivers" / "platform:kestrel" / "module");
}

SysfsTree::~SysfsTree()
{
    std::error_code ignored;
    fs::remove_all(m_Root, ignored);
}

KestrelPaths SysfsTree::Paths() const
{
    return KestrelPaths{(m_Root / "drivers" / "platform:kestrel").string(), (m_Root / "drivers" / "pci:kestrel").string(),
                        (m_Root / "dev").string()};
}

void SysfsTree::AddPci(const std::string& name, std::optional<std::string> vendor, std::optional<std::string> device)
{
    // As in sysfs: the instance is a link to the device's folder.
    const fs::path folder = m_Root / "devices" / name;
    fs::create_directories(folder);
    if (vendor)
        std::ofstream(folder / "vendor") << *vendor << '\n';
    if (device)
        std::ofstream(folder / "device") << *device << '\n';
    fs::create_directory_symlink(folder, m_Root / "drivers" / "pci:kestrel" / name);
}

void SysfsTree::AddPlatform(const std::string& name, const std::string& id)
{
    const fs::path folder = m_Root / "drivers" / "platform:kestrel" / name;
    fs::create_directories(folder);
    std::ofstream(folder / "id") << id << '\n';
    std::ofstream(folder / "uevent") << "DRIVER=kestrel\n";
}

void SysfsTree::AddDriverFile(const std::string& name)
{
    std::ofstream(m_Root / "drivers" / "pci:kestrel" / name) << '\n';
}

void SysfsTree::AddDeviceFile(const std::string& name)
{
    std::ofstream(m_Root / "dev" / name) << "";
}

void SysfsTree::AddDeviceFolder(const std::string& name)
{
    fs::create_directories(m_Root / "dev" / name);
}

void SysfsTree::RemoveDrivers()
{
    fs::remove_all(m_Root / "drivers");
}

ScriptedChoice::ScriptedChoice(std::int32_t answer) : m_Answer(answer)
{
    QObject::connect(
        CAppState::QtSignaler(), &CQtSignaler::SelectItem, this,
        [this](EUIMode, std::uint32_t, const sv_wrapper& text, const std::vector<CSafeString>& items,
               std::int32_t* answer, const sv_wrapper&, const sv_wrapper&, gui::EAbortPromptState,
               const sv_wrapper&) {
            ++m_Asked;
            m_Title = text.str();
            m_Items.clear();
            for (const CSafeString& item : items)
                m_Items.emplace_back(item.get(), item.size());
            *answer = m_Answer;
        },
        Qt::BlockingQueuedConnection);
}

int RecordingDevice::Open(const char* path)
{
    m_Opened.emplace_back(path);
    return m_Inner.Open(path);
}

int RecordingDevice::Ioctl(int fd, unsigned long request, void* record)
{
    RecordedControl control{request, {}, 0, 0};
    if (record) {
        const auto* bytes = static_cast<const std::uint8_t*>(record);
        control.recordIn.assign(bytes, bytes + RecordSize(request));
    }
    errno = 0;
    control.result = m_Inner.Ioctl(fd, request, record);
    control.error = errno;
    m_Controls.push_back(control);
    errno = control.error;
    return control.result;
}

KestrelTest::KestrelTest() : m_App(std::make_unique<CUserInputCmdLine>(TestCommandLineMgr(), nullptr)) {}

std::size_t RecordSize(unsigned long request)
{
    return request == KESTREL_IOCTL_RX_RING_INT_COUNTER ? 8 : _IOC_SIZE(request);
}

} // namespace kestreltest
