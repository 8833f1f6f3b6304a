#include "wq4/entry_sort.h"

#include <gtest/gtest.h>

#include "wq4/lists_test_support.h"

namespace karv {
namespace {

struct Item {
  const char* name;
  uint8_t attributes;
  uint64_t size;
  uint16_t date;
  uint16_t time;
};

// In mode, the hex digit worth 0x1000 is the directory setting and the one worth 0x0100 the file
// setting. 0x1B00 thus sorts directories by name (1) and files by size descending (11).
struct ArrangeCase {
  const char* what;
  uint16_t mode;
  std::vector<Item> items;  // after a one-row head (".\")
  std::vector<std::string> expected;
};

// D lies in the directory-like mask and F does not, so these two decide on which side of the
// partition an item lands.
constexpr uint8_t F = 0x20;
constexpr uint8_t D = 0x10;

// Date packing: year since 1980 in bits 15-9, month 8-5, day 4-0.
constexpr uint16_t Date(int year, int month, int day) {
  // Date(1995, 5, 1) is 15 << 9 | 5 << 5 | 1 = 7841. Seven bits hold the year, so 1980 to 2107 can
  // be packed.
  return static_cast<uint16_t>((year - 1980) << 9 | month << 5 | day);
}
constexpr uint16_t Time(int h, int m, int s) {
  // Seconds are stored in steps of two: Time(8, 30, 10) is 8 << 11 | 30 << 5 | 5 = 17349, and an
  // odd second would be rounded down.
  return static_cast<uint16_t>(h << 11 | m << 5 | s / 2);
}

// Traced through the partition: e1 and e8 swap, e2 stays and e7 is passed over, e3 and e6 swap,
// then e4 and e5 swap. The result is e8 e2 e6 e5 | e4 e3 e7 e1, which the first case expects and
// which the case with a file setting of 1 sorts on its right side only.
const std::vector<Item> kMixed = {{"e1", F, 0, 0, 0}, {"e2\\", D, 0, 0, 0}, {"e3", F, 0, 0, 0},
                                  {"e4", F, 0, 0, 0}, {"e5\\", D, 0, 0, 0}, {"e6\\", D, 0, 0, 0},
                                  {"e7", F, 0, 0, 0}, {"e8\\", D, 0, 0, 0}};

// Files and directories alternate, and the sizes 10, 900 and 300 run in another order than the
// names, though size ascending and name descending happen to agree.
const std::vector<Item> kSized = {{"SMALL.DAT", F, 10, 0, 0},
                                  {"ZED\\", D, 0, 0, 0},
                                  {"BIG.DAT", F, 900, 0, 0},
                                  {"ALPHA\\", D, 0, 0, 0},
                                  {"MID.DAT", F, 300, 0, 0}};

class ArrangeTest : public ::testing::TestWithParam<ArrangeCase> {};

TEST_P(ArrangeTest, OrdersAfterTheHead) {
  const ArrangeCase& c = GetParam();
  auto list = NewTestList();
  AddTestEntry(list.get(), ".\\", 0x10);
  for (const Item& i : c.items)
    AddTestEntry(list.get(), i.name, i.attributes, i.size, i.date, i.time);
  // The 0 is last_fixed: only the ".\" row is in the head, so sorting starts at position 1.
  ArrangeEntries(list->last, list.get(), 0, c.mode);
  EXPECT_EQ(NamesInOrder(*list, 0, 0), std::vector<std::string>{".\\"});
  EXPECT_EQ(NamesInOrder(*list, 1, list->last), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrangeTest,
    ::testing::Values(
        // The partition does not keep order; a file setting without a key leaves it so.
        ArrangeCase{
            "partition", 0x0500, kMixed, {"e8\\", "e2\\", "e6\\", "e5\\", "e4", "e3", "e7", "e1"}},
        ArrangeCase{"partition, files by name",
                    0x0100,
                    kMixed,
                    {"e8\\", "e2\\", "e6\\", "e5\\", "e1", "e3", "e4", "e7"}},
        ArrangeCase{"menu default 0x1B",
                    0x1B00,
                    kSized,
                    {"ALPHA\\", "ZED\\", "BIG.DAT", "MID.DAT", "SMALL.DAT"}},
        ArrangeCase{"both settings 0",
                    0x0000,
                    kMixed,
                    {"e1", "e2\\", "e3", "e4", "e5\\", "e6\\", "e7", "e8\\"}},
        ArrangeCase{"descending flag alone",
                    0x0800,
                    kMixed,
                    {"e1", "e2\\", "e3", "e4", "e5\\", "e6\\", "e7", "e8\\"}},
        ArrangeCase{"file setting 8",
                    0x1800,
                    kSized,
                    {"ALPHA\\", "ZED\\", "BIG.DAT", "SMALL.DAT", "MID.DAT"}},
        ArrangeCase{"backslash sorts after letters",
                    0x1000,
                    {{"AB\\", D, 0, 0, 0}, {"ABC\\", D, 0, 0, 0}, {"A\\", D, 0, 0, 0}},
                    {"ABC\\", "AB\\", "A\\"}},
        ArrangeCase{"directories descending",
                    0x9000,
                    {{"B\\", D, 0, 0, 0}, {"C\\", D, 0, 0, 0}, {"A\\", D, 0, 0, 0}},
                    {"C\\", "B\\", "A\\"}},
        ArrangeCase{"extension ascending",
                    0x0400,
                    {{"A.TXT", F, 0, 0, 0},
                     {"READ.ME", F, 0, 0, 0},
                     {"NOEXT", F, 0, 0, 0},
                     {"B.TXT", F, 0, 0, 0}},
                    {"NOEXT", "READ.ME", "A.TXT", "B.TXT"}},
        ArrangeCase{"extension descending, names still ascending",
                    0x0C00,
                    {{"B.TXT", F, 0, 0, 0},
                     {"READ.ME", F, 0, 0, 0},
                     {"NOEXT", F, 0, 0, 0},
                     {"A.TXT", F, 0, 0, 0}},
                    {"A.TXT", "B.TXT", "READ.ME", "NOEXT"}},
        ArrangeCase{"date-time oldest first",
                    0x0200,
                    {{"LATE", F, 0, Date(1996, 2, 12), Time(1, 0, 0)},
                     {"NOON", F, 0, Date(1995, 5, 1), Time(12, 0, 0)},
                     {"MORNING", F, 0, Date(1995, 5, 1), Time(8, 30, 10)}},
                    {"MORNING", "NOON", "LATE"}},
        ArrangeCase{"date-time newest first",
                    0x0A00,
                    {{"MORNING", F, 0, Date(1995, 5, 1), Time(8, 30, 10)},
                     {"LATE", F, 0, Date(1996, 2, 12), Time(1, 0, 0)},
                     {"NOON", F, 0, Date(1995, 5, 1), Time(12, 0, 0)}},
                    {"LATE", "NOON", "MORNING"}},
        ArrangeCase{"size ascending",
                    0x0300,
                    kSized,
                    {"ALPHA\\", "ZED\\", "SMALL.DAT", "MID.DAT", "BIG.DAT"}},
        // The whole size decides, 4 GiB and more too.
        ArrangeCase{"large sizes ascending",
                    0x0300,
                    {{"FIVE.G", F, 5368709120u, 0, 0},
                     {"FOUR.G", F, 4294967296u, 0, 0},
                     {"ONE", F, 1, 0, 0},
                     {"MAX32", F, 4294967295u, 0, 0}},
                    {"ONE", "MAX32", "FOUR.G", "FIVE.G"}},
        ArrangeCase{"large sizes descending",
                    0x0B00,
                    {{"FOUR.G", F, 4294967296u, 0, 0},
                     {"MAX32", F, 4294967295u, 0, 0},
                     {"FIVE.G", F, 5368709120u, 0, 0},
                     {"ONE", F, 1, 0, 0}},
                    {"FIVE.G", "FOUR.G", "MAX32", "ONE"}},
        ArrangeCase{"names descending",
                    0x0900,
                    kSized,
                    {"ALPHA\\", "ZED\\", "SMALL.DAT", "MID.DAT", "BIG.DAT"}},
        // Equal keys: the exchange moves the first of them behind the second.
        ArrangeCase{"not stable",
                    0x0300,
                    {{"FIVE.A", F, 5, 0, 0}, {"FIVE.B", F, 5, 0, 0}, {"ONE", F, 1, 0, 0}},
                    {"ONE", "FIVE.B", "FIVE.A"}},
        // Case matters: upper-case letters come before lower-case ones.
        ArrangeCase{"case-sensitive names",
                    0x0100,
                    {{"b", F, 0, 0, 0}, {"a", F, 0, 0, 0}, {"C", F, 0, 0, 0}},
                    {"C", "a", "b"}},
        // Shown names alike, whole names decide.
        ArrangeCase{"long names by their whole form",
                    0x0100,
                    {{"verylongname_b.txt", F, 0, 0, 0}, {"verylongname_a.txt", F, 0, 0, 0}},
                    {"verylongname_a.txt", "verylongname_b.txt"}},
        ArrangeCase{"single file", 0x0300, {{"ONLY", F, 1, 0, 0}}, {"ONLY"}},
        ArrangeCase{"empty directory", 0x1B00, {}, {}}));

TEST(ArrangeEntries, GathersVolumeLabelIntoTheHead) {
  auto list = NewTestList();
  AddTestEntry(list.get(), ".\\", 0x10);
  AddTestEntry(list.get(), "Z.TXT", F, 5);
  AddTestEntry(list.get(), "DISK1", 0x08);
  AddTestEntry(list.get(), "A.TXT", F, 9);
  AddTestEntry(list.get(), "SUB\\", D);
  ArrangeEntries(list->last, list.get(), 0, 0x0100);
  EXPECT_EQ(NamesInOrder(*list, 0, list->last),
            (std::vector<std::string>{".\\", "DISK1", "SUB\\", "A.TXT", "Z.TXT"}));
}

TEST(ArrangeEntries, LeavesTheFixedHeadAlone) {
  auto list = NewTestList();
  AddTestEntry(list.get(), "1M FD0 ???", 0x80);
  AddTestEntry(list.get(), ".\\", 0x10);
  AddTestEntry(list.get(), "..\\", 0x10);
  AddTestEntry(list.get(), "B", F);
  AddTestEntry(list.get(), "A", F);
  // The head ends at position 2. Its rows are directory-like too, so only the start position keeps
  // them out of the directory sort.
  ArrangeEntries(list->last, list.get(), 2, 0x1100);
  EXPECT_EQ(NamesInOrder(*list, 0, list->last),
            (std::vector<std::string>{"1M FD0 ???", ".\\", "..\\", "A", "B"}));
}

TEST(SortEntryRange, SettingZeroAndShortRangesChangeNothing) {
  auto list = NewTestList();
  AddTestEntry(list.get(), "B", F);
  AddTestEntry(list.get(), "A", F);
  SortEntryRange(list.get(), 0, 1, 0);
  // One position, and below it a range whose end lies before its start: neither has a pair to
  // compare.
  SortEntryRange(list.get(), 0, 0, 1);
  SortEntryRange(list.get(), 1, 0, 1);
  EXPECT_EQ(NamesInOrder(*list, 0, 1), (std::vector<std::string>{"B", "A"}));
  // These settings name no key, so no entry ever goes before another and no exchange takes place.
  for (int setting : {5, 6, 7, 8, 13, 14, 15}) {
    SortEntryRange(list.get(), 0, 1, setting);
    EXPECT_EQ(NamesInOrder(*list, 0, 1), (std::vector<std::string>{"B", "A"})) << setting;
  }
  // The same two rows do change places with a real key, which shows that the checks above could
  // have failed.
  SortEntryRange(list.get(), 0, 1, 1);
  EXPECT_EQ(NamesInOrder(*list, 0, 1), (std::vector<std::string>{"A", "B"}));
}

// The first byte 0x83 is 131 unsigned, above "Z" at 90. Compared as a signed char it would be -125
// and come first.
TEST(SortEntryRange, NamesCompareAsUnsignedBytes) {
  auto list = NewTestList();
  AddTestEntry(list.get(), "\x83\x41", F);
  AddTestEntry(list.get(), "Z", F);
  SortEntryRange(list.get(), 0, 1, 1);
  EXPECT_EQ(NamesInOrder(*list, 0, 1), (std::vector<std::string>{"Z", "\x83\x41"}));
}

}  // namespace
}  // namespace karv
