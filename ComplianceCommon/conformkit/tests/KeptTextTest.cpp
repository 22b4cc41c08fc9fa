#include <gtest/gtest.h>

#include <string>

#include "log/internal/KeptText.h"

// Records give back exactly the text they were kept from, in order: entries that share an opening
// and entries that do not, later headers, and texts with bytes a record's own head could hold.
TEST(KeptText, RecordsRenderTheBlockTextTheyWereKeptFrom)
{
    std::string const passOpening = "<DIV><DIV class='label'>INFO</DIV><DIV class='content'>";
    std::string const failOpening = "<DIV class='err_log'><DIV class='label'>FAIL</DIV><DIV class='content'>";
    std::string const binary("a\0\xff\xff\xff\xff" "b", 7);

    std::string records;
    std::string expected;
    auto keep = [&](std::string const& opening, std::string const& text) {
        KeepEntryRecord(records, opening, text);
        expected += opening + text + std::string(kEntryClose);
    };
    keep(passOpening, "first");
    keep(failOpening, "broken &lt;link&gt;");
    keep(passOpening, "");
    KeepHeaderRecord(records, "Renamed <test>");
    AppendBlockHeader(expected, "Renamed <test>");
    keep(passOpening, binary);

    std::string rendered = "head\n";
    AppendKeptRecords(rendered, records);
    EXPECT_EQ(rendered, "head\n" + expected);
    EXPECT_LT(records.size(), expected.size());
}
