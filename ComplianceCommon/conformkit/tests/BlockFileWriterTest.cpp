#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <ios>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "conformkit/log/BlockFileWriter.h"
#include "ChildExit.h"
#include "DiskStandIns.h"
#include "ScratchFiles.h"
#include "ShellSignals.h"
#include "WorkingDirectory.h"

using namespace conformtest;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<std::string const> Piece(std::string text) { return std::make_shared<std::string const>(std::move(text)); }

std::string Path(char const* name, char const* folder = "writer") { return ScratchPath(folder, name).string(); }

// A writer's watch left alone with its stall time, or asked to stop from the start.
struct SWatchRow {
    char const* name;
    std::chrono::milliseconds stallTime;
    bool stopAsked;
};

TEST(BlockFileWriter, WritesEveryFileInTheOrderHandedOver)
{
    std::string a = Path("a.html");
    std::string b = Path("b.html");
    std::ofstream(b) << "kept:";
    CBlockFileWriter writer;
    writer.Append(a, Piece("1"), false);
    writer.Append(b, Piece("x"), false);
    writer.Append(a, Piece("2"), false);
    std::uint64_t last = writer.Append(b, Piece("y"), true);
    writer.Append(a, Piece("3"), true);
    writer.Wait(last);
    EXPECT_EQ(ReadWholeFile(b), "kept:xy");
    writer.Finish();
    EXPECT_EQ(ReadWholeFile(a), "123");
    EXPECT_TRUE(writer.Failure(a).empty());
}

TEST(BlockFileWriter, DestructionFinishesWhatIsQueued)
{
    std::vector<std::string> paths;
    {
        CBlockFileWriter writer;
        for (int i = 0; i < 100; ++i) {
            paths.push_back(Path(("queued." + std::to_string(i)).c_str()));
            writer.Append(paths.back(), Piece(std::to_string(i)), true);
        }
    }
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(ReadWholeFile(paths[i]), std::to_string(i));
}

// Each failure names its file and the system's reason, and is told to the listener once.
TEST(BlockFileWriter, AFailureBelongsToItsFileAndNamesIt)
{
    std::string missing = "/nonexistent-folder/Block.1.html";
    std::string full = Path("full.html");
    fs::remove(full);
    fs::create_symlink("/dev/full", full);
    std::string good = Path("good.html");
    std::vector<std::string> told;
    {
        CBlockFileWriter writer({}, [&told](std::string const& failure) { told.push_back(failure); });
        writer.Append(missing, Piece("lost"), true);
        writer.Append(full, Piece("lost"), false);
        writer.Append(full, Piece("lost again"), true);
        writer.Append(good, Piece("fine"), true);
        writer.Finish();
        EXPECT_EQ(writer.Failure(missing),
                  "Internal Error: Couldn't open temp file " + missing + " for writing: No such file or directory");
        EXPECT_EQ(writer.Failure(full),
                  "Internal Error: Couldn't write string to temp file " + full + ": No space left on device");
        EXPECT_TRUE(writer.Failure(good).empty());
        try {
            writer.ThrowFailure(full);
        } catch (std::ios_base::failure const& failure) {
            EXPECT_EQ(failure.what(), writer.Failure(full));
            EXPECT_EQ(failure.code(), std::error_code(ENOSPC, std::system_category()));
        }
    }
    EXPECT_EQ(told, (std::vector<std::string>{
                        "Internal Error: Couldn't open temp file " + missing + " for writing: No such file or directory",
                        "Internal Error: Couldn't write string to temp file " + full + ": No space left on device"}));
    EXPECT_EQ(ReadWholeFile(good), "fine");
}

// Files directly in the writer's folder, below it and elsewhere all arrive; a failure names the
// whole path whichever way the file was opened.
TEST(BlockFileWriter, WritesInAndBesideItsFolderAndNamesFailuresByPath)
{
    ScratchFolder const scratch;
    fs::path const folder = scratch.Path() / "folder";
    fs::create_directories(folder / "below");
    fs::create_directories(folder / "taken.html");
    fs::create_directories(scratch.Path() / "beside");
    std::string const inFolder = (folder / "a.html").string();
    std::string const below = (folder / "below" / "b.html").string();
    std::string const elsewhere = (scratch.Path() / "beside" / "c.html").string();
    std::string const taken = (folder / "taken.html").string();
    CBlockFileWriter writer(folder.string());
    for (std::string const& path : {inFolder, below, elsewhere})
        writer.Append(path, Piece(path), true);
    writer.Append(taken, Piece("lost"), true);
    writer.Finish();
    for (std::string const& path : {inFolder, below, elsewhere}) {
        EXPECT_EQ(ReadWholeFile(path), path);
        EXPECT_TRUE(writer.Failure(path).empty());
    }
    EXPECT_EQ(writer.Failure(taken), "Internal Error: Couldn't open temp file " + taken + " for writing: Is a directory");
}

// Files about to be deleted are not written after the cancel.
TEST(BlockFileWriter, CancelStopsTheQueuedWrites)
{
    fs::path folder = fs::path(Path("0", "cancel")).parent_path();
    CBlockFileWriter writer;
    for (int i = 0; i < 1000; ++i)
        writer.Append(Path(std::to_string(i).c_str(), "cancel"), Piece("t"), true);
    writer.Cancel();
    auto count = [&folder] {
        return std::distance(fs::directory_iterator(folder), fs::directory_iterator());
    };
    auto before = count();
    std::this_thread::sleep_for(2 * CBlockFileWriter::kPollInterval);
    EXPECT_EQ(count(), before);
    writer.Finish();
}

TEST(BlockFileWriter, LargeVolumesArriveWhole)
{
    std::string path = Path("large.html");
    std::string chunk(1024 * 1024, 'z');
    {
        CBlockFileWriter writer;
        for (int i = 0; i < 20; ++i)
            writer.Append(path, Piece(chunk), false);
    }
    EXPECT_EQ(fs::file_size(path), 20u * chunk.size());
}

// What waits for the disk is bounded by the memory it holds, not by its text: a run's logs hand
// over short texts in large buffers, and a writer behind must hold up the run, not fill the heap.
TEST(BlockFileWriter, PiecesWaitingForTheDiskHoldBoundedMemory)
{
    benchtest::StuckFile stall(Path("stall.html", "bounded"));
    constexpr std::size_t kBuffer = 1024 * 1024;
    constexpr int kPieces = 64;
    constexpr auto kDeadline = std::chrono::seconds(30);
    std::vector<std::string> paths;
    for (int i = 0; i < kPieces; ++i)
        paths.push_back(Path(("piece." + std::to_string(i)).c_str(), "bounded"));
    CBlockFileWriter writer;
    writer.Append(stall.Path(), Piece("held up"), true);
    std::atomic<int> handedOver{0};
    std::thread run([&] {
        for (std::string const& path : paths) {
            std::string text;
            text.reserve(kBuffer);
            text = "t";
            writer.Append(path, std::make_shared<std::string const>(std::move(text)), true);
            writer.WaitForRoom();
            ++handedOver;
        }
    });
    // Each piece holds a little more than its buffer: fewer than this many fit.
    int const bound = static_cast<int>(CBlockFileWriter::kMaxQueuedBytes / kBuffer);
    auto const until = std::chrono::steady_clock::now() + kDeadline;
    while (handedOver < bound / 2 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Time for pieces past the bound to go through, were nothing holding them up.
    std::this_thread::sleep_for(2 * CBlockFileWriter::kPollInterval);
    int const whileStalled = handedOver;
    stall.Release();
    run.join();
    EXPECT_TRUE(writer.Finish());
    EXPECT_LE(whileStalled, bound);
    EXPECT_EQ(handedOver, kPieces);
    EXPECT_EQ(ReadWholeFile(paths.back()), "t");
}

// A disk that stops answering holds the writer in a system call that may never return (here the
// open of a pipe nobody reads): once it has finished nothing for its stall time, or for the
// shorter one once a stop is asked for, the writer names the file, its failure is told, and every
// wait on it ends; what it could not write is dropped.
TEST(BlockFileWriter, AWriterTheDiskHoldsUpIsGivenUpAndNoWaitLastsForEver)
{
    SWatchRow const rows[] = {
        {"nothing finished for the stall time", std::chrono::milliseconds(200), false},
        {"a stop asked for", std::chrono::hours(1), true},
    };
    int index = 0;
    for (SWatchRow const& row : rows) {
        SCOPED_TRACE(row.name);
        std::string const folder = "stuck" + std::to_string(++index);
        benchtest::StuckFile stuck(Path("Block.1.html", folder.c_str()));
        std::string const path = stuck.Path().string();
        std::string const after = Path("Block.2.html", folder.c_str());
        std::atomic<bool> stop{false};
        std::mutex lock;
        std::vector<std::string> told;
        std::vector<std::string> stalls;
        SDiskWatch watch;
        watch.stallTime = row.stallTime;
        watch.stallTimeWhenStopping = std::chrono::milliseconds(200);
        watch.stopAsked = [&stop] { return stop.load(); };
        watch.onStall = [&](std::string const& file, std::chrono::steady_clock::duration) {
            std::lock_guard guard(lock);
            stalls.push_back(file);
        };
        std::string const failure = "Internal Error: Couldn't write temp file " + path + ": the disk does not answer";
        {
            CBlockFileWriter writer(
                {},
                [&](std::string const& text) {
                    std::lock_guard guard(lock);
                    told.push_back(text);
                },
                watch);
            writer.Append(path, Piece("held up"), true);
            // More than may wait for the disk: whoever hands it over waits for room.
            std::uint64_t last = 0;
            for (int i = 0; i * 1024 * 1024 <= static_cast<int>(CBlockFileWriter::kMaxQueuedBytes); ++i)
                last = writer.Append(after, Piece(std::string(1024 * 1024, 'x')), false);
            stop = row.stopAsked;
            writer.WaitForRoom();
            EXPECT_FALSE(writer.Wait(last));
            EXPECT_FALSE(writer.Finish());
            writer.Cancel();
            EXPECT_EQ(writer.Append(after, Piece("dropped"), true), 0u);
            EXPECT_EQ(writer.Failure(path), failure);
            EXPECT_EQ(writer.StallFailure(), failure);
            EXPECT_TRUE(writer.Failure(after).empty());
            try {
                writer.ThrowFailure(after);
                ADD_FAILURE() << "no failure";
            } catch (std::ios_base::failure const& error) {
                EXPECT_EQ(error.what(), failure);
            }
        }
        EXPECT_FALSE(stuck.OutOfPatience());
        std::lock_guard guard(lock);
        EXPECT_EQ(stalls, std::vector<std::string>{path});
        EXPECT_EQ(told, std::vector<std::string>{failure});
        EXPECT_FALSE(fs::exists(after));
    }
}

// A slow disk that keeps answering (a network folder far behind; here a pipe read a piece at a
// time) is never taken for one that does not answer, however much longer than the stall time a
// file takes: each piece it takes is progress, asked to stop or not. Nor is one whose every piece
// takes longer than a stop's shorter wait, after a stop as before it.
TEST(BlockFileWriter, ASlowDiskThatKeepsAnsweringIsNeverGivenUp)
{
    using std::chrono::milliseconds;
    const struct {
        char const* name;
        std::chrono::steady_clock::duration stallTime;
        std::chrono::steady_clock::duration stallTimeWhenStopping;
        milliseconds betweenPieces;
        std::size_t pieces;
        std::size_t stopAfter; // pieces the disk has taken when the stop is asked for; 0: from the start
        bool stopAsked;
    } rows[] = {
        {"left alone", milliseconds(500), milliseconds(500), milliseconds(50), 16, 0, false},
        {"a stop asked for", std::chrono::hours(1), milliseconds(500), milliseconds(50), 16, 0, true},
        // A piece every 0.7 s at a stall time of 2 s: each takes longer than the stop's half second.
        {"a stop asked for at a short stall time", std::chrono::seconds(2), SDiskWatch::WhenStopping(std::chrono::seconds(2)),
         milliseconds(700), 5, 3, true},
    };
    int index = 0;
    for (auto const& row : rows) {
        SCOPED_TRACE(row.name);
        std::size_t const text = row.pieces * CBlockFileWriter::kWritePiece;
        std::string const path = Path("Block.1.html", ("slow" + std::to_string(++index)).c_str());
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        std::atomic<std::size_t> taken{0};
        std::thread disk([&path, &taken, &row] {
            int const pipe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            std::vector<char> piece(CBlockFileWriter::kWritePiece);
            for (ssize_t got = 0; pipe >= 0 && (got = ::read(pipe, piece.data(), piece.size())) > 0;) {
                taken += static_cast<std::size_t>(got);
                std::this_thread::sleep_for(row.betweenPieces);
            }
            if (pipe >= 0)
                ::close(pipe);
        });
        std::vector<std::string> stalls;
        SDiskWatch watch;
        watch.stallTime = row.stallTime;
        watch.stallTimeWhenStopping = row.stallTimeWhenStopping;
        watch.stopAsked = [&row, &taken] {
            return row.stopAsked && taken >= row.stopAfter * CBlockFileWriter::kWritePiece;
        };
        watch.onStall = [&stalls](std::string const& file, std::chrono::steady_clock::duration) { stalls.push_back(file); };
        {
            CBlockFileWriter writer({}, {}, watch);
            writer.Append(path, Piece(std::string(text, 's')), true);
            EXPECT_TRUE(writer.Finish());
            EXPECT_TRUE(writer.Failure(path).empty());
        }
        disk.join();
        EXPECT_TRUE(stalls.empty());
        EXPECT_EQ(taken, text);
    }
}

// A program that does not run (Ctrl-Z, a debugger that holds it, a suspended machine) is no disk
// that does not answer: stopped for longer than the stall time while its writer waits for a slow
// disk, which takes the rest soon after the program goes on, the writer is not given up, as its
// watch, late by the whole pause, starts its count again. The writer is a program of its own,
// which the test stops and continues; its disk a pipe the test reads only after the pause.
TEST(BlockFileWriter, AProgramStoppedWhileItsDiskIsSlowIsNotGivenUp)
{
    constexpr auto kStallTime = std::chrono::seconds(2);
    constexpr auto kPause = std::chrono::seconds(3);
    constexpr auto kDiskAfterThePause = std::chrono::milliseconds(500);
    constexpr auto kDeadline = std::chrono::seconds(60);
    constexpr std::size_t kText = 3 * CBlockFileWriter::kWritePiece;
    std::string const path = Path("Block.1.html", "stopped");
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    int const disk = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(disk, 0);
    // The pipe holds one piece: the writer's first fills it, its second waits for the disk.
    ASSERT_GE(::fcntl(disk, F_SETPIPE_SZ, static_cast<int>(CBlockFileWriter::kWritePiece)), 0);
    std::string const program = CK_WRITER_EXE;
    std::string const stallMs = std::to_string(std::chrono::milliseconds(kStallTime).count());
    std::string const bytes = std::to_string(kText);
    pid_t const child = fork();
    if (child == 0) {
        benchtest::TakeAShellsSignals();
        execl(program.c_str(), program.c_str(), path.c_str(), stallMs.c_str(), bytes.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(child, 0);
    auto const until = std::chrono::steady_clock::now() + kDeadline;
    int held = 0;
    while ((::ioctl(disk, FIONREAD, &held) != 0 || held < static_cast<int>(CBlockFileWriter::kWritePiece)) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(held, static_cast<int>(CBlockFileWriter::kWritePiece)) << "the writer's first piece did not come";
    // Into its second piece's write.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(child, SIGSTOP);
    std::this_thread::sleep_for(kPause);
    ::kill(child, SIGCONT);
    std::this_thread::sleep_for(kDiskAfterThePause);
    // The disk takes all, until the writer closes the file (or ends).
    std::size_t taken = 0;
    std::vector<char> piece(CBlockFileWriter::kWritePiece);
    for (pollfd ready{disk, POLLIN, 0}; std::chrono::steady_clock::now() < until;) {
        if (::poll(&ready, 1, 100) <= 0)
            continue;
        ssize_t const got = ::read(disk, piece.data(), piece.size());
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            break;
        taken += got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    ::close(disk);
    EXPECT_EQ(benchtest::ExitCodeWithinAMinute(child), 0) << "the writer was given up";
    EXPECT_EQ(taken, kText);
}

// A stop asked for does not give up a writer that gets on: every write is done.
TEST(BlockFileWriter, AStopLeavesAWriterThatGetsOnToFinish)
{
    std::vector<std::string> stalls;
    SDiskWatch watch;
    watch.stallTimeWhenStopping = std::chrono::seconds(30);
    watch.stopAsked = [] { return true; };
    watch.onStall = [&stalls](std::string const& file, std::chrono::steady_clock::duration) { stalls.push_back(file); };
    std::vector<std::string> paths;
    {
        CBlockFileWriter writer({}, {}, watch);
        for (int i = 0; i < 200; ++i) {
            paths.push_back(Path(("going." + std::to_string(i)).c_str(), "going"));
            writer.Append(paths.back(), Piece(std::to_string(i)), true);
        }
        EXPECT_TRUE(writer.Finish());
    }
    EXPECT_TRUE(stalls.empty());
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(ReadWholeFile(paths[i]), std::to_string(i));
}

} // namespace
