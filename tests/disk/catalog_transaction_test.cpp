// A disk is in the catalogue wholly as it was before a command or wholly as the command left it:
// faults planted in the record manager's calls (this binary reaches the engine through a wrapper,
// linked in with --wrap) and a disk pulled out in the middle of a scan leave the catalogue as before.
#include <gtest/gtest.h>

#include <filesystem>

#include "disk_fixture.h"
#include "store/record_manager.h"

namespace {

// What goes wrong, planted before a run; the run's child process inherits it.
enum class Fault { none, call_fails, disk_pulled, other_process_adds };
struct FaultPlan {
    Fault fault = Fault::none;
    uint16_t operation = 0;
    int nth = 0;             // the nth call of the operation fails, or is the last before the disk goes
    std::string image;       // the disk to pull out
    std::string catalog;     // the catalogue another process adds to
    int seen = 0;
} plan;

constexpr uint16_t IO_ERROR = 2;

}  // namespace

void make_catalog_entry_elsewhere(const std::string& catalog);

// The engine's entry as the program calls it (pc::engine_call, by its linker name).
extern "C" uint16_t __real__ZN2pc11engine_callEtPhPvPtS1_s(uint16_t, uint8_t*, void*, uint16_t*, void*, int16_t);
extern "C" uint16_t __wrap__ZN2pc11engine_callEtPhPvPtS1_s(uint16_t operation, uint8_t* position, void* data,
                                                         uint16_t* length, void* key, int16_t key_number) {
    bool planted = plan.fault != Fault::none && operation == plan.operation && ++plan.seen == plan.nth;
    if (planted && plan.fault == Fault::call_fails) return IO_ERROR;
    if (planted && plan.fault == Fault::other_process_adds) {
        // Another user of the file catalogues a disk of the same label just before this call.
        plan.fault = Fault::none;
        make_catalog_entry_elsewhere(plan.catalog);
    }
    uint16_t status = __real__ZN2pc11engine_callEtPhPvPtS1_s(operation, position, data, length, key, key_number);
    if (planted && plan.fault == Fault::disk_pulled) std::filesystem::rename(plan.image, plan.image + ".out");
    return status;
}

namespace {

using Lines = std::vector<std::string>;

const std::vector<CatalogRecord> catalogued = {
    catalog_entry("WORK", "A.TXT", 1), catalog_entry("WORK", "B.TXT", 2), catalog_entry("WORK", "C.TXT", 3),
    catalog_entry("WORK1", "KEEP.TXT", 4), catalog_entry("WOR", "KEEP.TXT", 5),
};
const std::vector<CatalogRecord> others = {catalog_entry("WORK1", "KEEP.TXT", 4), catalog_entry("WOR", "KEEP.TXT", 5)};

ImageRecipe work_disk() {
    ImageRecipe layout{"WORK", {}};
    for (int i = 0; i < 6; ++i) layout.entries.push_back({"NEW" + std::to_string(i) + ".TXT", 10u + i, ""});
    return layout;
}

struct FaultCase {
    const char* what;
    std::vector<CatalogRecord> before;
    const char* keys;
    Fault fault;
    RecordOperation operation;
    int nth;
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.what; }

class InterruptedCommands : public ::testing::TestWithParam<FaultCase> {};

TEST_P(InterruptedCommands, LeaveTheCatalogueAsItWas) {
    const FaultCase& c = GetParam();
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"), c.before);
    std::string image = dir.at("a.img");
    make_image(image, work_disk());

    plan = {c.fault, static_cast<uint16_t>(c.operation), c.nth, image, "", 0};
    pc::HeadlessResult result = run_dsklog(dir, c.keys, image);
    plan = {};
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(result.exit_code, 0);
    const Lines unchanged = {"Catalog unchanged: the disk could", "not be read or the catalog not", "written."};
    EXPECT_EQ(message_boxes(result), std::vector<Lines>{unchanged}) << "a rolled-back command says so";
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), contents(c.before));
}

}  // namespace

void make_catalog_entry_elsewhere(const std::string& catalog) {
    uint8_t block[128] = {};
    uint16_t length = 0;
    std::string path = catalog;
    char owner[1] = {};
    __real__ZN2pc11engine_callEtPhPvPtS1_s(OP_OPEN, block, owner, &length, path.data(), -1);
    CatalogRecord record = catalog_entry("WORK", "THEIRS.TXT", 9);
    uint8_t key[256];
    length = CATALOG_RECORD_SIZE;
    __real__ZN2pc11engine_callEtPhPvPtS1_s(OP_INSERT, block, record.bytes, &length, key, 0);
    __real__ZN2pc11engine_callEtPhPvPtS1_s(OP_CLOSE, block, nullptr, &length, nullptr, 0);
}

namespace {

// F1 looks the label up inside its transaction: a disk of that label catalogued by someone else
// up to the moment F1 begins is seen, and the disk is not catalogued twice.
TEST(ConcurrentAdd, SeesADiskCataloguedJustBeforeItsTransaction) {
    TempDir dir;
    make_catalog(dir.at("dsklog.dbf"), others);
    std::string image = dir.at("a.img");
    make_image(image, work_disk());
    plan = {Fault::other_process_adds, OP_BEGIN_TRANSACTION, 1, image, dir.at("dsklog.dbf"), 0};
    pc::HeadlessResult result = run_dsklog(dir, "F1 Enter F10", image);
    plan = {};
    ASSERT_EQ(result.error, "");
    const Lines already = {"A disk with that label is", "already in catalog.  Use", "Update or Relabel"};
    EXPECT_EQ(message_boxes(result), std::vector<Lines>{already});
    std::vector<CatalogRecord> expected = others;
    expected.push_back(catalog_entry("WORK", "THEIRS.TXT", 9));
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), contents(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InterruptedCommands,
    ::testing::Values(
        FaultCase{"F1: the fourth insert fails", others, "F1 Enter F10", Fault::call_fails, OP_INSERT, 4},
        FaultCase{"F1: the disk is pulled out after three entries", others, "F1 Enter F10", Fault::disk_pulled, OP_INSERT, 3},
        FaultCase{"F1: End Transaction fails", others, "F1 Enter F10", Fault::call_fails, OP_END_TRANSACTION, 1},
        FaultCase{"F1: Begin Transaction fails", others, "F1 Enter F10", Fault::call_fails, OP_BEGIN_TRANSACTION, 1},
        FaultCase{"F2: an insert fails after the old records are gone", catalogued, "F2 Enter F10", Fault::call_fails,
                  OP_INSERT, 2},
        FaultCase{"F2: the disk is pulled out after two new entries", catalogued, "F2 Enter F10", Fault::disk_pulled,
                  OP_INSERT, 2},
        FaultCase{"F2: the second delete fails", catalogued, "F2 Enter F10", Fault::call_fails, OP_DELETE, 2},
        FaultCase{"F2: the removal walk cannot read on", catalogued, "F2 Enter F10", Fault::call_fails, OP_GET_NEXT, 2},
        FaultCase{"F2: End Transaction fails", catalogued, "F2 Enter F10", Fault::call_fails, OP_END_TRANSACTION, 1},
        FaultCase{"F2: Begin Transaction fails", catalogued, "F2 Enter F10", Fault::call_fails, OP_BEGIN_TRANSACTION, 1},
        FaultCase{"F3: the third delete fails", catalogued, R"(F3 "work" Enter Enter F10)", Fault::call_fails, OP_DELETE, 3},
        FaultCase{"F3: End Transaction fails", catalogued, R"(F3 "work" Enter Enter F10)", Fault::call_fails,
                  OP_END_TRANSACTION, 1},
        FaultCase{"F3: Begin Transaction fails", catalogued, R"(F3 "work" Enter Enter F10)", Fault::call_fails,
                  OP_BEGIN_TRANSACTION, 1}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
