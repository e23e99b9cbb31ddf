// dskutil add of a CD-ROM image mastered by xorriso -J: the root's records are those dsklog's F1
// makes of the same image, the whole tree goes into the deep tables with Joliet long names and
// SHA-256 sums (against sha256sum of the host files), the disc's facts are a CD's, and find finds
// a file below the root by its long name.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>

#include "cd_fixture.h"
#include "disk_fixture.h"
#include "dskutil_run.h"

namespace {

using namespace cd_test;

// The rows of a query, each row's columns joined by '|' (NULL as NULL).
std::vector<std::string> rows(const std::string& catalog, const char* sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    EXPECT_EQ(sqlite3_open_v2(catalog.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql, -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (statement && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int i = 0; i < sqlite3_column_count(statement); ++i) {
            const unsigned char* text = sqlite3_column_text(statement, i);
            row += (i ? "|" : "") + (text ? std::string(reinterpret_cast<const char*>(text)) : "NULL");
        }
        out.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return out;
}

std::string sha256_of(const std::string& path) {
    std::string out = must("sha256sum " + shell_quoted(path));
    return out.substr(0, 64);
}

TEST(CdAdd, RootAsF1AddsItTreeWithLongNamesAndHashesAndFindByLongName) {
    TempDir dir;
    make_host_tree(dir.at("src"));
    std::string iso = dir.at("cd.iso");
    master("xorriso -as mkisofs", "-J", "Shareware CD 1994", dir.at("src"), iso);

    make_catalog(dir.at("dsklog.dbf"));
    ASSERT_EQ(run_dsklog(dir, "F1 F10", iso).error, "");
    std::filesystem::rename(dir.at("dsklog.dbf"), dir.at("f1.dbf"));
    make_catalog(dir.at("dsklog.dbf"));
    RunResult added = run_dskutil({{"add", "--catalog=" + dir.at("dsklog.dbf"), iso}, dir.path});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    std::vector<CatalogRecord> by_f1 = read_catalog(dir.at("f1.dbf"));
    ASSERT_FALSE(by_f1.empty());
    EXPECT_EQ(contents(read_catalog(dir.at("dsklog.dbf"))), contents(by_f1));

    std::string catalog = dir.at("dsklog.dbf");
    uint64_t blocks = 0;
    for (const std::string& line : lines_of(must("isoinfo -d -i " + shell_quoted(iso))))
        if (line.rfind("Volume size is: ", 0) == 0) blocks = std::stoull(line.substr(16));
    EXPECT_EQ(rows(catalog, "SELECT label, has_serial, oem_name, fat_type, bytes_per_sector, capacity,"
                                    " free_bytes FROM deep_disks"),
              std::vector<std::string>{"SHAREWARE C|0||ISO9660+Joliet|2048|" + std::to_string(blocks * 2048) + "|0"});

    // Each host file by its Joliet path, from the long names of the entries above it.
    std::map<std::string, std::string> long_paths;  // DOS path -> Joliet path
    std::map<std::string, std::string> hashes;      // Joliet path -> SHA-256
    for (const std::string& row : rows(catalog, "SELECT path, long_name, lower(hex(sha256)) FROM deep_entries ORDER BY rowid")) {
        std::vector<std::string> f;
        for (size_t at = 0, bar; at <= row.size(); at = bar + 1) {
            bar = row.find('|', at);
            if (bar == std::string::npos) bar = row.size();
            f.push_back(row.substr(at, bar - at));
        }
        ASSERT_EQ(f.size(), 3u) << row;
        std::string parent = f[0].substr(0, f[0].rfind('\\'));
        std::string name = f[1] == "NULL" ? f[0].substr(parent.size() + 1) : f[1];  // no long name: the 8.3 one
        long_paths[f[0]] = (parent.empty() ? "" : long_paths[parent] + "/") + name;
        hashes[long_paths[f[0]]] = f[2];
    }
    for (const HostFile& file : host_files()) {
        ASSERT_TRUE(hashes.count(file.path)) << file.path;
        EXPECT_EQ(hashes[file.path], sha256_of(dir.at("src/" + file.path))) << file.path;
    }

    RunResult found = run_dskutil({{"find", "--catalog=" + catalog, "Long inner name.text"}, dir.path});
    EXPECT_EQ(found.exit_code, 0) << found.err;
    std::vector<std::string> lines = lines_with(found.out, "Long inner name.text");
    ASSERT_EQ(lines.size(), 1u) << found.out;
    EXPECT_NE(lines[0].find("\\SUB_DIR\\LONG_INN.TEX"), std::string::npos) << lines[0];
}

}  // namespace
