// dskutil create: the file it makes, and the paths it refuses or warns about. (Its usage is in the
// usage table of the dskutil tests.)
#include <gtest/gtest.h>

#include <algorithm>

#include "engine_test_support.h"

namespace {

// No working directory is passed, so the tests name each catalogue by its path inside a TempDir.
RunResult dskutil(const std::vector<std::string>& args) { return run_program(DSKUTIL_PATH, args); }

// Counts line ends, not lines: text after the last newline adds nothing, so a count of 1 also
// demands that the message is ended.
size_t lines(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The new file opens, holds 40-byte records only, and has the catalogue's four keys.
TEST(DskutilCreate, MakesAnEmptyCatalogueFile) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    RunResult r = dskutil({"create", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(r.err.empty());

    // The file is checked through the engine itself, not through another dskutil command.
    Block b;
    ASSERT_EQ(b.open(path), 0);
    std::string found;
    // A file without records has no first one to give, which the engine answers with 9.
    EXPECT_EQ(b.get(OP_GET_FIRST, KEY_LABEL, &found), 9);
    const char* text = "COMMAND.COM@DOS_6_22";
    CatalogRecord record = make_record(text);
    uint8_t key[256];
    // One byte less and one byte more than a record are both refused, so the length is fixed and
    // not just a minimum or a maximum.
    for (uint16_t length : {39, 41}) EXPECT_EQ(pc::engine_call(OP_INSERT, b.bytes, record.bytes, &length, key, 0), 22);
    uint16_t length = CATALOG_RECORD_SIZE;
    ASSERT_EQ(pc::engine_call(OP_INSERT, b.bytes, record.bytes, &length, key, 0), 0);
    for (int16_t k = 0; k < 4; ++k) {
        SCOPED_TRACE("key " + std::to_string(k));
        uint8_t back[CATALOG_RECORD_SIZE];
        // The length is passed by pointer, so it is set again before each call.
        length = sizeof back;
        ASSERT_EQ(pc::engine_call(OP_GET_FIRST, b.bytes, back, &length, key, k), 0);
        EXPECT_EQ(record_text(back), text);
        std::string expected = catalogue_key(text, k);
        // The key buffer is larger than a key; only as many bytes as the expected key has are
        // compared.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(key), expected.size()), expected);
    }
    // Keys 0 to 3 worked above; that number 4 is refused shows there is no fifth.
    EXPECT_EQ(b.get(OP_GET_FIRST, 4, &found), 6);
    EXPECT_EQ(b.close(), 0);
}

// Refusal gives code 1, not the 2 of wrong usage. The old bytes must survive, and no second file
// may be left beside them.
TEST(DskutilCreate, RefusesAnExistingFile) {
    TempDir dir;
    std::string path = dir.at("dsklog.dbf");
    write_file(path, "an old catalogue\n");
    RunResult r = dskutil({"create", path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find(path + " already exists"), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1u);
    EXPECT_EQ(file_bytes(path), "an old catalogue\n");
    EXPECT_EQ(directory_names(dir.path), std::vector<std::string>{"dsklog.dbf"});
}

// The parent folder is missing and must not be made on the way. The message gives the system's
// words, without an engine status.
TEST(DskutilCreate, ReportsAFileThatCannotBeMadeWithTheSystemsReason) {
    TempDir dir;
    std::string path = dir.at("missing/dsklog.dbf");
    RunResult r = dskutil({"create", path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("cannot make " + path + ": No such file or directory"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("status"), std::string::npos) << r.err;
    EXPECT_EQ(lines(r.err), 1u);
    EXPECT_TRUE(directory_names(dir.path).empty());
}

// dsklog takes catalogue paths of up to 79 characters: a longer one is made, with a warning.
TEST(DskutilCreate, WarnsThatDsklogCannotOpenALongPath) {
    TempDir dir;
    for (size_t length : {79u, 80u}) {
        std::string path = dir.at("");
        // Pads the path to exactly the wanted length: one of 20 characters gets 59 or 60 letters.
        // The subtraction is unsigned, so the path of the TempDir must not be longer than 79.
        path += std::string(length - path.size(), 'c');
        RunResult r = dskutil({"create", path});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        Block b;
        EXPECT_EQ(b.open(path), 0) << path;
        EXPECT_EQ(b.close(), 0);
        if (length == 79) {
            EXPECT_TRUE(r.err.empty()) << r.err;
        } else {
            EXPECT_NE(r.err.find("warning: " + path + " is longer than 79 characters: dsklog cannot open it, only "
                                 "dskutil can"), std::string::npos) << r.err;
            EXPECT_EQ(lines(r.err), 1u);
        }
    }
}

}  // namespace
