// The USB 2.0 hub chapter requirement table: 38 rows, tag "Hub".
// Rows whose sentence this system quotes carry it; every other row states
// only its section number.
#include "hostchecks/requirements/RequirementTables.h"

// Supplies the hub rows as two parallel constant arrays joined only by position: a check picks a
// row by its index, takes the section number here and the sentence from the text array at the same
// index. Nothing runs or is computed; both arrays are filled from literals. Section 2.1.n sits at
// index n - 1 and 2.3.n at 29 + n up to 2.3.7, but numbering then jumps, so 2.3.20 is row 37, not
// 49. Inserting or reordering a row shifts later indexes, so both arrays, kUsb2HubRows and the
// fixed enumerators such as USB2_HUB_2_3_1 = 30 must change together.
const ZelAssertionNumbers USB2_HUB_ASSERTION_NUMBERS[kUsb2HubRows] = {
    {{"Hub", "2", "1", "1"}}, // 0
    {{"Hub", "2", "1", "2"}}, // 1
    {{"Hub", "2", "1", "3"}}, // 2
    {{"Hub", "2", "1", "4"}}, // 3
    {{"Hub", "2", "1", "5"}}, // 4
    {{"Hub", "2", "1", "6"}}, // 5
    {{"Hub", "2", "1", "7"}}, // 6
    {{"Hub", "2", "1", "8"}}, // 7
    {{"Hub", "2", "1", "9"}}, // 8
    {{"Hub", "2", "1", "10"}}, // 9
    {{"Hub", "2", "1", "11"}}, // 10
    {{"Hub", "2", "1", "12"}}, // 11
    {{"Hub", "2", "1", "13"}}, // 12
    {{"Hub", "2", "1", "14"}}, // 13
    {{"Hub", "2", "1", "15"}}, // 14
    {{"Hub", "2", "1", "16"}}, // 15
    {{"Hub", "2", "1", "17"}}, // 16
    {{"Hub", "2", "1", "18"}}, // 17
    {{"Hub", "2", "1", "19"}}, // 18
    {{"Hub", "2", "1", "20"}}, // 19
    {{"Hub", "2", "1", "21"}}, // 20
    {{"Hub", "2", "1", "22"}}, // 21
    {{"Hub", "2", "1", "23"}}, // 22
    {{"Hub", "2", "1", "24"}}, // 23
    {{"Hub", "2", "1", "25"}}, // 24
    {{"Hub", "2", "1", "26"}}, // 25
    {{"Hub", "2", "1", "27"}}, // 26
    {{"Hub", "2", "1", "28"}}, // 27
    {{"Hub", "2", "1", "29"}}, // 28
    {{"Hub", "2", "1", "30"}}, // 29
    {{"Hub", "2", "3", "1"}}, // 30
    {{"Hub", "2", "3", "2"}}, // 31
    {{"Hub", "2", "3", "3"}}, // 32
    {{"Hub", "2", "3", "4"}}, // 33
    {{"Hub", "2", "3", "5"}}, // 34
    {{"Hub", "2", "3", "6"}}, // 35
    {{"Hub", "2", "3", "7"}}, // 36
    {{"Hub", "2", "3", "20"}}, // 37
};

// Each text must stay at the index of its number: row 30 reads 2.3.1 here and holds "2", "3", "1"
// above. Every comma matters, because two neighbouring literals without one join into a single
// string; all later texts then move up a row and the last entry becomes a null pointer, and it
// still compiles. Too few entries likewise leave null pointers at the end, while more than
// kUsb2HubRows is a compile error. The header's extern "C" declarations give these const arrays
// external linkage; without the include they would be local to this source file.
const char* const USB2_HUB_ASSERTION_STRINGS[kUsb2HubRows] = {
    "Hub requirement 2.1.1.", // 0
    "Hub requirement 2.1.2.", // 1
    "Hub requirement 2.1.3.", // 2
    "Hub requirement 2.1.4.", // 3
    "Hub requirement 2.1.5.", // 4
    "Hub requirement 2.1.6.", // 5
    "Hub requirement 2.1.7.", // 6
    "Hub requirement 2.1.8.", // 7
    "Hub requirement 2.1.9.", // 8
    "Hub requirement 2.1.10.", // 9
    "Hub requirement 2.1.11.", // 10
    "Hub requirement 2.1.12.", // 11
    "Hub requirement 2.1.13.", // 12
    "Hub requirement 2.1.14.", // 13
    "Hub requirement 2.1.15.", // 14
    "Hub requirement 2.1.16.", // 15
    "Hub requirement 2.1.17.", // 16
    "Hub requirement 2.1.18.", // 17
    "Hub requirement 2.1.19.", // 18
    "Hub requirement 2.1.20.", // 19
    "Hub requirement 2.1.21.", // 20
    "Hub requirement 2.1.22.", // 21
    "Hub requirement 2.1.23.", // 22
    "Hub requirement 2.1.24.", // 23
    "Hub requirement 2.1.25.", // 24
    "Hub requirement 2.1.26.", // 25
    "Hub requirement 2.1.27.", // 26
    "Hub requirement 2.1.28.", // 27
    "Hub requirement 2.1.29.", // 28
    "Hub requirement 2.1.30.", // 29
    "Hub requirement 2.3.1.", // 30
    "Hub requirement 2.3.2.", // 31
    "Hub requirement 2.3.3.", // 32
    "Hub requirement 2.3.4.", // 33
    "Hub requirement 2.3.5.", // 34
    "Hub requirement 2.3.6.", // 35
    "Hub requirement 2.3.7.", // 36
    "Hub requirement 2.3.20.", // 37
};
