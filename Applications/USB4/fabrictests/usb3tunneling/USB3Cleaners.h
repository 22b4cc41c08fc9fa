#pragma once
// The scope guards of a chapter 9 test, after its analyzer guard: TMU switched off and the USB3
// path torn down however the test ends. Each is filled in once the change it undoes is made;
// its destructor pauses user aborts while it works, restores the pause state after, reports
// its own failures and lets nothing out.
#include <cstdint>

class USB3Tunneling;

struct CUSB3TMUCleaner
{
    ~CUSB3TMUCleaner();

    // The TS packet interval the test switched on; 0: nothing to undo.
    std::uint16_t m_tmuInterval;
    // Not owned.
    USB3Tunneling* m_fixture;
    bool m_uniDirectional;
};

struct CUSB3PathCleaner
{
    ~CUSB3PathCleaner();

    // Not owned.
    USB3Tunneling* m_fixture;
    // The path is set up and not yet torn down.
    bool m_armed;
};
