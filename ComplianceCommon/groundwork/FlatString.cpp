#include "groundwork/FlatString.h"

CBasicFlatString::Scratch& CBasicFlatString::ThreadScratch()
{
    thread_local Scratch scratch;
    return scratch;
}
