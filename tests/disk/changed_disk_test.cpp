// Another disk put into the drive while F1 or F2 reads the directory: the image renamed over or
// rewritten in place in the middle of the scan, or just before it (after the label was read). The
// command fails and says so; the catalogue holds the disk as it did before. This binary reaches
// the engine through a wrapper (linked in with --wrap), which makes the swap at a planted call.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "disk_fixture.h"
#include "store/record_manager.h"

namespace {

using Swap = std::function<void(const std::string& image, const std::string& other)>;

// The swap to make, planted before a run; the run's child process inherits it.
struct SwapPlan {
    Swap swap;
    uint16_t operation = 0;
    int nth = 0;  // the swap comes just after the nth call of the operation
    std::string image, other;
    int seen = 0;
} plan;

}  // namespace

extern "C" uint16_t __real__ZN2pc11engine_callEtPhPvPtS1_s(uint16_t, uint8_t*, void*, uint16_t*, void*, int16_t);
extern "C" uint16_t __wrap__ZN2pc11engine_callEtPhPvPtS1_s(uint16_t operation, uint8_t* position, void* data,
                                                         uint16_t* length, void* key, int16_t key_number) {
    uint16_t status = __real__ZN2pc11engine_callEtPhPvPtS1_s(operation, position, data, length, key, key_number);
    if (plan.swap && operation == plan.operation && ++plan.seen == plan.nth) plan.swap(plan.image, plan.other);
    return status;
}

namespace {

using Lines = std::vector<std::string>;
const Lines UNCHANGED = {"Catalog unchanged: the disk could", "not be read or the catalog not", "written."};

void renamed_over(const std::string& image, const std::string& other) {
    std::filesystem::copy_file(other, image + ".new");
    std::filesystem::rename(image + ".new", image);
}

// The same file, the same size: only its contents (and times) tell the new disk.
void rewritten_in_place(const std::string& image, const std::string& other) {
    std::string bytes = file_bytes(other);
    std::fstream out(image, std::ios::binary | std::ios::in | std::ios::out);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

ImageRecipe disk(const std::string& label, char letter) {
    ImageRecipe layout{label, {}};
    for (int i = 0; i < 6; ++i) layout.entries.push_back({std::string(1, letter) + std::to_string(i) + ".TXT", 10u + i, ""});
    return layout;
}

const std::vector<CatalogRecord> others = {catalog_entry("WORK1", "KEEP.TXT", 4), catalog_entry("WOR", "KEEP.TXT", 5)};
const std::vector<CatalogRecord> catalogued = {
    catalog_entry("WORK", "OLD.TXT", 1), catalog_entry("WORK1", "KEEP.TXT", 4), catalog_entry("WOR", "KEEP.TXT", 5)};

struct SwapCase {
    const char* what;
    std::vector<CatalogRecord> before;
    const char* keys;
    const char* other_label;  // the disk put in instead of WORK
    Swap swap;
    RecordOperation operation;
    int nth;
};

void PrintTo(const SwapCase& c, std::ostream* out) { *out << c.what; }

class DiskSwapped : public ::testing::TestWithParam<SwapCase> {};

TEST_P(DiskSwapped, FailsTheCommandAndLeavesTheCatalogueAsItWas) {
    const SwapCase& c = GetParam();
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"), c.before);
    std::string image = dir.at("a.img"), other = dir.at("other.img");
    make_image(image, disk("WORK", 'W'));
    make_image(other, disk(c.other_label, 'X'));

    plan = {c.swap, static_cast<uint16_t>(c.operation), c.nth, image, other, 0};
    pc::HeadlessResult result = run_dsklog(dir, c.keys, image);
    plan = {};
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(file_bytes(image), file_bytes(other)) << "the swap was not made";
    EXPECT_EQ(message_boxes(result), std::vector<Lines>{UNCHANGED});
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), contents(c.before));
}

// A disk of the same label is put in during the scan (a newer copy of one floppy), so that only
// the drive can tell; one of another label just after the label was read, which the search alone
// cannot see.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiskSwapped,
    ::testing::Values(
        SwapCase{"F1: renamed over after three entries", others, "F1 Enter F10", "WORK", renamed_over, OP_INSERT, 3},
        SwapCase{"F1: rewritten in place after three entries", others, "F1 Enter F10", "WORK", rewritten_in_place,
                 OP_INSERT, 3},
        SwapCase{"F1: rewritten in place after the last entry", others, "F1 Enter F10", "WORK", rewritten_in_place,
                 OP_INSERT, 6},
        SwapCase{"F2: renamed over after three entries", catalogued, "F2 Enter F10", "WORK", renamed_over, OP_INSERT, 3},
        SwapCase{"F2: rewritten in place after three entries", catalogued, "F2 Enter F10", "WORK", rewritten_in_place,
                 OP_INSERT, 3},
        SwapCase{"F1: renamed over between the label and the scan", others, "F1 Enter F10", "OTHER", renamed_over,
                 OP_GET_EQUAL, 1},
        SwapCase{"F2: rewritten in place between the label and the scan", catalogued, "F2 Enter F10", "OTHER",
                 rewritten_in_place, OP_GET_EQUAL, 1}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
