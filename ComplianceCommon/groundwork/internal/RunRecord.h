#pragma once
// The record of what a keeper holds for its program, on disk, for the case that both are killed (or
// the machine loses its power) before the keeper has cleared it: the next start of any of the
// programs in the account clears what such a run left, as a database server clears its crashed
// predecessor's temporary files. A record is locked while its keeper lives; one that nobody holds
// is a run's that has ended.
#include <string>
#include <string_view>
#include <sys/types.h>

namespace program_end::keeper
{

// What a record names.
enum class ERecorded : char {
    Program = 'P',         // the program's pid, which a lock it took names
    Lock = 'L',            // the execution lock
    TemporaryFolder = 'T', // removed with all it holds
};

// Notes in the open record `file` what the program holds or lets go: the program notes it itself,
// as it holds it, so that the record is whole whenever the two are killed.
void NoteInRecord(int file, ERecorded what, bool held, std::string_view path) noexcept;

class CRunRecord
{
public:
    // Opens a record of this keeper's own in the account's folder of records (in the temporary
    // folder); none where that cannot be. The program, forked after, holds it too.
    void Open();
    // What the record names has been cleared: it goes, and its folder with it once empty.
    void Remove() noexcept;
    int File() const noexcept { return m_File; }

private:
    int m_File = -1;
    std::string m_Path;
    std::string m_Folder;
};

// Clears what the runs whose keepers no longer run left, and says once, on standard error, what
// was removed.
void ClearWhatEndedRunsLeft();

} // namespace program_end::keeper
