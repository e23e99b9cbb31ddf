// The start-up configuration from the current drive, DSKLOG and the switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/startup_config.h"
#include "platform/pc/machine.h"

namespace {

// One start-up and what it should yield. Drives count from 0 for A, in the input and in both
// results; words are the arguments after the program name.
struct ConfigCase {
    const char* name;
    uint8_t current_drive;
    const char* dsklog;  // nullptr: not set
    std::vector<std::string> words;
    int source_drive;
    int catalog_drive;
    const char* path;
};

// The source drive is 0 by default, but 1 when the current drive is A. An unusable letter or a
// bare -s brings the default back, even after a valid -sb. The catalogue drive is the current one
// unless -c names another: a drive inside DSKLOG stays part of the path and does not change it.
// DSKLOG is joined to dsklog.dbf as it stands, with no separator added.
const ConfigCase config_cases[] = {
    {"no switches on A", 0, nullptr, {}, 1, 0, "dsklog.dbf"},
    {"no switches on C", 2, nullptr, {}, 0, 2, "dsklog.dbf"},
    {"no switches on B", 1, nullptr, {}, 0, 1, "dsklog.dbf"},
    {"-sb on B", 1, nullptr, {"-sb"}, 1, 1, "dsklog.dbf"},
    {"-SC", 2, nullptr, {"-SC"}, 2, 2, "dsklog.dbf"},
    {"-sd", 2, nullptr, {"-sd"}, 3, 2, "dsklog.dbf"},
    {"-sz", 2, nullptr, {"-sz"}, 0, 2, "dsklog.dbf"},
    {"-s1", 2, nullptr, {"-s1"}, 0, 2, "dsklog.dbf"},
    {"bare -s", 2, nullptr, {"-sb", "-s"}, 0, 2, "dsklog.dbf"},
    {"-cc: on A keeps the DSKLOG path", 0, "A:\\", {"-cc:"}, 1, 2, "A:\\dsklog.dbf"},
    {"-cc without a colon names the file c", 0, nullptr, {"-cc"}, 1, 0, "c"},
    {"-cb: only declares the drive", 2, nullptr, {"-cb:"}, 0, 1, "dsklog.dbf"},
    {"-cb:\\CAT\\MY.DBF", 2, nullptr, {"-cb:\\CAT\\MY.DBF"}, 0, 1, "\\CAT\\MY.DBF"},
    {"-cA:MY.DBF", 2, nullptr, {"-cA:MY.DBF"}, 0, 0, "MY.DBF"},
    {"-c with a whole path", 2, nullptr, {"-c/home/me/disks.dbf"}, 0, 2, "/home/me/disks.dbf"},
    {"bare -c", 2, "cat/", {"-c"}, 0, 2, "cat/dsklog.dbf"},
    {"words without a dash", 2, nullptr, {"sb", "cfoo", "--drive=A:x.img"}, 0, 2, "dsklog.dbf"},
    {"a later word wins", 2, nullptr, {"-sb", "-sd", "-cone", "-ctwo"}, 3, 2, "two"},
    {"other letters", 2, nullptr, {"-x", "-"}, 0, 2, "dsklog.dbf"},
    {"DSKLOG A:\\", 2, "A:\\", {}, 0, 2, "A:\\dsklog.dbf"},
    {"DSKLOG A:", 2, "A:", {}, 0, 2, "A:dsklog.dbf"},
    {"DSKLOG without separator", 2, "C:\\CAT", {}, 0, 2, "C:\\CATdsklog.dbf"},
    {"DSKLOG empty", 2, "", {}, 0, 2, "dsklog.dbf"},
};

TEST(StartupConfig, Cases) {
    for (const ConfigCase& c : config_cases) {
        pc::MachineConfig machine;
        machine.current_drive = c.current_drive;
        pc::boot(machine, nullptr);
        // The environment outlives each case, so DSKLOG is set or removed every time; otherwise
        // one case's value would reach the next.
        if (c.dsklog) setenv("DSKLOG", c.dsklog, 1);
        else unsetenv("DSKLOG");
        std::vector<std::string> words = {"dsklog"};
        words.insert(words.end(), c.words.begin(), c.words.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of words, so words must be complete before they are
        // taken: growing it later could move the strings.
        for (std::string& w : words) argv.push_back(w.data());
        StartupConfig config = load_startup_config(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(config.source_drive, c.source_drive) << c.name;
        EXPECT_EQ(config.catalog_drive, c.catalog_drive) << c.name;
        EXPECT_STREQ(config.catalog_path, c.path) << c.name;
        EXPECT_FALSE(config.catalog_path_too_long) << c.name;
    }
    unsetenv("DSKLOG");
}

TEST(StartupConfig, PathOfMoreThan79CharactersIsRejectedNotCut) {
    pc::boot(pc::MachineConfig{}, nullptr);
    // With the slash the whole path is 70 + 1 + 10 = 81 characters, over the limit of 79.
    std::string prefix(70, 'd');  // 70 + "dsklog.dbf" = 80 characters
    setenv("DSKLOG", (prefix + "/").c_str(), 1);
    char name[] = "dsklog";
    char* argv[] = {name, nullptr};
    StartupConfig config = load_startup_config(1, argv);
    EXPECT_TRUE(config.catalog_path_too_long);
    // The rejected path is kept whole, while catalog_path stays empty and holds no shortened name.
    EXPECT_EQ(std::string(config.rejected_path), prefix + "/dsklog.dbf");
    EXPECT_STREQ(config.catalog_path, "");

    // No slash this time, so 69 + 10 lands on the last length accepted.
    setenv("DSKLOG", std::string(69, 'd').c_str(), 1);  // exactly 79
    config = load_startup_config(1, argv);
    EXPECT_FALSE(config.catalog_path_too_long);
    EXPECT_EQ(std::string(config.catalog_path), std::string(69, 'd') + "dsklog.dbf");
    unsetenv("DSKLOG");

    // The limit holds for a path from the switch too: 80 characters is the first length refused.
    // DSKLOG is removed beforehand so that it plays no part, and the rejected path comes back
    // without its -c.
    std::string word = "-c" + std::string(80, 'p');
    char* argv2[] = {name, word.data(), nullptr};
    config = load_startup_config(2, argv2);
    EXPECT_TRUE(config.catalog_path_too_long);
    EXPECT_EQ(std::string(config.rejected_path), std::string(80, 'p'));
}

}  // namespace
