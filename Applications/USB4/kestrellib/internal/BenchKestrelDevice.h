#pragma once
// The seam's simulated path: the kestrel entry points of the bench library,
// resolved once by name. Every call reaches the bench serving the process at
// that moment; without one, discovery finds nothing and calls fail with ENODEV.

#include "kestrellib/KestrelDevice.h"

class BenchKestrelDevice : public KestrelDevice
{
public:
    // The process's one instance, its entry points resolved when a bench serves.
    static BenchKestrelDevice& Instance();

    KestrelPaths Paths() override;
    int Open(const char* path) override;
    int Ioctl(int fd, unsigned long request, void* record) override;
    int Close(int fd) override;

private:
    void Resolve();

    using FolderEntry = int (*)(char*, unsigned long);
    using OpenEntry = int (*)(const char*);
    using IoctlEntry = int (*)(int, unsigned long, void*);
    using CloseEntry = int (*)(int);

    FolderEntry m_Folder = nullptr;
    OpenEntry m_Open = nullptr;
    IoctlEntry m_Ioctl = nullptr;
    CloseEntry m_Close = nullptr;
};
