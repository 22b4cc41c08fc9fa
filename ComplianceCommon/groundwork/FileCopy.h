#pragma once

#include "groundwork/SafeString.h"

#include <optional>

// How ZelCopyFile reports a failure: Throw raises ZelRunTimeException with
// the abort status; any other value only leaves the result empty.
enum class ECopyFailType : int {
    ReturnEmpty = 0,
    Throw = 1,
};

// Copies the file `source` to `destination`, a file to write (replaced when
// it exists) or an existing folder to copy into. Returns the path of the
// copy, or nothing when the copy failed and `failType` is not Throw.
// Copying a file onto itself copies nothing and returns `destination`.
std::optional<CSafeString> ZelCopyFile(basic_sv_wrapper<char> const& source,
                                       basic_sv_wrapper<char> const& destination, ECopyFailType failType);
