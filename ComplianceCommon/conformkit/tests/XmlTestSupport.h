#pragma once
// Shared pieces of the XML layer's tests: where the sample files and installed
// schemas are, scratch files, a working-directory scope and a base fixture that
// holds the XML parser library initialised.

#include "conformkit/xml/XmlPlatform.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace xmltest {

inline constexpr const char* kSuiteNamespace = "http://www.norvane.com/DadUvuvIuiteSchema.xsd";
inline constexpr const char* kVifRoot =
    "<vif:VIF xmlns:vif=\"http://www.norvane.com/VendorInfoFile.xsd\" "
    "xmlns:opt=\"http://www.norvane.com/VendorInfoFileOptionalContent.xsd\">";

inline std::string DataFile(const char* name)
{
    return (std::filesystem::path(CONFORMKIT_TEST_DATA) / name).string();
}

inline std::string SchemaFile(const char* name)
{
    return (std::filesystem::path(BENCH_SCHEMA_DIR) / name).string();
}

// A fresh folder for files a test writes; removed with the object.
class XmlScratchFolder
{
public:
    std::string Path() const { return m_Folder.path().toStdString(); }
    std::string Write(const std::string& name, const std::string& text) const
    {
        const std::string file = (std::filesystem::path(Path()) / name).string();
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    // Copies installed schemas into the folder.
    void CopySchema(const char* name) const
    {
        std::filesystem::copy_file(SchemaFile(name), std::filesystem::path(Path()) / name);
    }

private:
    QTemporaryDir m_Folder;
};

// Makes a folder the working directory for its lifetime.
class WorkingDirectory
{
public:
    explicit WorkingDirectory(const std::string& folder) : m_Previous(QDir::currentPath())
    {
        QDir::setCurrent(QString::fromStdString(folder));
    }
    ~WorkingDirectory() { QDir::setCurrent(m_Previous); }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    QString m_Previous;
};

// The message of the exception the action throws, or "<nothing thrown>".
template <typename Exception, typename F>
std::string ThrownText(F&& action)
{
    try
    {
        action();
    }
    catch (const Exception& failure)
    {
        return failure.what();
    }
    return "<nothing thrown>";
}

class XmlTest : public ::testing::Test
{
private:
    CXmlPlatformScope m_Platform;
};

} // namespace xmltest
