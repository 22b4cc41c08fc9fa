#pragma once
// Shared pieces of the kestrellib tests: a real application state whose log
// the tests read, a sysfs-like tree in a temporary folder, an operator who
// answers the controller choice from a script, and a device that records the
// I/O controls passing through it.

#include <gtest/gtest.h>

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "AppStateForTests.h"
#include "kestrellib/KestrelDevice.h"

namespace kestreltest {

class SysfsTree
{
public:
    SysfsTree();
    ~SysfsTree();
    SysfsTree(const SysfsTree&) = delete;
    SysfsTree& operator=(const SysfsTree&) = delete;

    KestrelPaths Paths() const;
    // A PCI instance; a file absent when its text is none.
    void AddPci(const std::string& name, std::optional<std::string> vendor, std::optional<std::string> device);
    void AddPlatform(const std::string& name, const std::string& id);
    // What else a driver directory holds.
    void AddDriverFile(const std::string& name);
    void AddDeviceFile(const std::string& name);
    void AddDeviceFolder(const std::string& name);
    // Removes the driver directories themselves.
    void RemoveDrivers();

    const std::filesystem::path& Root() const { return m_Root; }

private:
    std::filesystem::path m_Root;
};

// Answers the "select the host instance" prompt on the main thread, as a front end would.
class ScriptedChoice : public QObject
{
public:
    explicit ScriptedChoice(std::int32_t answer);

    std::int32_t m_Answer;
    int m_Asked = 0;
    std::string m_Title;
    std::vector<std::string> m_Items;
};

struct RecordedControl {
    unsigned long request;
    std::vector<std::uint8_t> recordIn; // the record's bytes as handed to the driver
    int result;
    int error;
};

// Passes everything to another device and records each I/O control.
class RecordingDevice : public KestrelDevice
{
public:
    explicit RecordingDevice(KestrelDevice& inner) : m_Inner(inner) {}
    KestrelPaths Paths() override { return m_Inner.Paths(); }
    int Open(const char* path) override;
    int Ioctl(int fd, unsigned long request, void* record) override;
    int Close(int fd) override { return m_Inner.Close(fd); }

    std::vector<std::string> m_Opened;
    std::vector<RecordedControl> m_Controls;

private:
    KestrelDevice& m_Inner;
};

// The application state with a console prompt object.
class KestrelTest : public ::testing::Test
{
protected:
    KestrelTest();
    bool Logged(const std::string& text) { return m_App.Logged(text); }
    std::string AllText() { return m_App.AllText(); }

    AppStateForTests m_App;
};

// The size of the record a request number carries: its size bits, or 8 for the
// receive counter, which the driver serves under its bare number.
std::size_t RecordSize(unsigned long request);

} // namespace kestreltest
