// dskutil add on folders of FAT images: what goes into the catalogue, the lines and the summary
// it prints, its exit code, --update and --label-from-name, images left as they were, and
// several adds on one catalogue at once, also while another program keeps it busy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "label_name.h"
#include "dskutil_run.h"
#include "write_lock.h"

namespace {

const ImageRecipe ALPHA{"ALPHA", {{"README.TXT", 10, ""}, {"GAME.EXE", 2000, "+h"}, {"SUB/", 0, ""}}};
const ImageRecipe TWIN{"ALPHA", {{"OTHER.DAT", 5, ""}}};
const ImageRecipe UNLABELLED{"", {{"NOTES.TXT", 7, ""}}};
const ImageRecipe EMPTY{"EMPTY", {}};

std::vector<std::string> alpha_contents() {
    return {"ALPHA/GAME.EXE/2000", "ALPHA/README.TXT/10", "ALPHA/SUB/0"};
}

struct Folder {
    TempDir dir;
    std::string catalog = dir.at("dsklog.dbf");
    Folder() { make_catalog(catalog); }
    std::string image(const std::string& name, const ImageRecipe& layout) {
        std::string path = dir.at(name);
        make_image(path, layout);
        return path;
    }
    RunResult add(std::vector<std::string> words) {
        words.insert(words.begin(), {"add", "--catalog=" + catalog});
        return run_dskutil({words, dir.path});
    }
    std::vector<std::string> catalogued() { return contents(read_catalog(catalog)); }
};

// The summary line: the last line of standard output.
std::string summary(const RunResult& r) {
    std::vector<std::string> lines = lines_of(r.out);
    return lines.empty() ? "" : lines.back();
}

// A copy of an image with its boot sector zeroed, and one cut short after its first sector.
std::string damaged_image(Folder& f, const std::string& name, bool truncated) {
    std::string path = f.image(name, ALPHA);
    std::string bytes = file_bytes(path);
    if (truncated) {
        bytes.resize(512);
    } else {
        std::fill(bytes.begin(), bytes.begin() + 512, '\0');
    }
    FILE* out = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
    return path;
}

TEST(DskutilAdd, FolderOfLabelledUnlabelledDamagedAndDuplicateImages) {
    Folder f;
    std::vector<std::string> images = {f.image("alpha.img", ALPHA),        f.image("plain.img", UNLABELLED),
                                       damaged_image(f, "zeroed.img", false), f.image("twin.img", TWIN),
                                       f.image("empty.img", EMPTY),        damaged_image(f, "short.img", true),
                                       f.dir.at("missing.img")};
    std::vector<std::string> before;
    for (const std::string& image : images) before.push_back(file_bytes(image));

    RunResult r = f.add(images);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(summary(r), "added 1, updated 0, skipped 3, failed 3; entries catalogued: 3");
    EXPECT_EQ(lines_with(r.out, "skipped /").size(), 2u) << r.out;
    EXPECT_EQ(lines_with(r.out, "skipped " + images[1] + ": the disk has no label").size(), 1u) << r.out;
    EXPECT_EQ(lines_with(r.out, "skipped " + images[4] + ": the disk EMPTY has no entries").size(), 1u) << r.out;
    // Each failed image is named on a line of its own, and so is the second image of ALPHA; no
    // progress bar when stderr is no terminal.
    EXPECT_EQ(lines_of(r.err).size(), 4u) << r.err;
    EXPECT_EQ(lines_with(r.err, images[3] + ": skipped: the disk has the label ALPHA of " + images[0]).size(), 1u);
    for (int failed : {2, 5, 6}) EXPECT_EQ(lines_with(r.err, images[failed] + ": the image cannot be read").size(), 1u);
    EXPECT_EQ(lines_with(r.err, "missing.img: the image cannot be read (not ready").size(), 1u) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);

    EXPECT_EQ(f.catalogued(), alpha_contents());
    for (size_t i = 0; i + 1 < images.size(); ++i) EXPECT_EQ(file_bytes(images[i]), before[i]) << images[i];
    EXPECT_FALSE(std::filesystem::exists(images.back()));
}

// An image cut after its root directory, and a FAT32 image whose root chain breaks after its
// first cluster: each is catalogued as far as it can be read, with a warning that names it (and,
// read whole, one for each directory and file that the damage reaches).
TEST(DskutilAdd, DisksReadAsFarAsTheyGoAreCataloguedWithAWarning) {
    Folder f;
    std::string cut = f.image("cut.img", ALPHA);
    std::filesystem::resize_file(cut, 18000);  // the root of a 1.44 MB floppy ends at byte 16896
    std::string broken = f.dir.at("broken.img");
    std::string make = "mkfs.fat -C -F 32 -s 1 -n BROKEN " + shell_quoted(broken) + " 34000 >/dev/null && touch " +
                       shell_quoted(f.dir.at("x")) + " && for i in $(seq 1 20); do MTOOLS_SKIP_CHECK=1 mcopy -i " +
                       shell_quoted(broken) + " " + shell_quoted(f.dir.at("x")) + " ::F$i.TXT || exit 1; done";
    ASSERT_EQ(std::system(make.c_str()), 0);
    // The FAT entry of cluster 2, the root's first cluster, made free.
    std::string bytes = file_bytes(broken);
    size_t fat = static_cast<uint8_t>(bytes[14]) * 512u + static_cast<uint8_t>(bytes[15]) * 512u * 256u;
    std::fill(bytes.begin() + fat + 2 * 4, bytes.begin() + fat + 3 * 4, '\0');
    FILE* out = std::fopen(broken.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);

    RunResult r = f.add({cut, broken});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(summary(r), "added 2, updated 0, skipped 0, failed 0; entries catalogued: 18") << r.out;
    EXPECT_EQ(lines_with(r.err, cut + ": warning: the image is shorter than its volume").size(), 1u) << r.err;
    EXPECT_EQ(lines_with(r.err, broken + ": warning: the root directory is damaged").size(), 1u) << r.err;
    // Read whole, the cut image also loses SUB's entries and the end of GAME.EXE.
    EXPECT_EQ(lines_with(r.err, cut + ": warning: \\SUB: lies past the end of the image").size(), 1u) << r.err;
    EXPECT_EQ(lines_with(r.err, cut + ": warning: 1 file has damaged cluster chains").size(), 1u) << r.err;
    EXPECT_EQ(lines_of(r.err).size(), 4u) << r.err;
}

TEST(DskutilAdd, UpdateReplacesAChangedDiskAndLeavesTheOthers) {
    Folder f;
    std::string alpha = f.image("alpha.img", ALPHA);
    std::string beta = f.image("beta.img", {"BETA", {{"KEEP.ME", 3, ""}}});
    ASSERT_EQ(f.add({alpha, beta}).exit_code, 0);

    // README.TXT goes, NEW.DAT comes, GAME.EXE grows.
    make_image(alpha, {"ALPHA", {{"GAME.EXE", 3000, ""}, {"NEW.DAT", 1, ""}, {"SUB/", 0, ""}}});
    RunResult again = f.add({alpha});
    EXPECT_EQ(again.exit_code, 0);
    EXPECT_EQ(summary(again), "added 0, updated 0, skipped 1, failed 0; entries catalogued: 0");

    RunResult update = f.add({"--update", alpha});
    EXPECT_EQ(update.exit_code, 0) << update.err;
    EXPECT_EQ(summary(update), "added 0, updated 1, skipped 0, failed 0; entries catalogued: 3");
    EXPECT_EQ(f.catalogued(), (std::vector<std::string>{"ALPHA/GAME.EXE/3000", "ALPHA/NEW.DAT/1", "ALPHA/SUB/0",
                                                         "BETA/KEEP.ME/3"}));

    // A disk that is empty now leaves the catalogue, as F2 has it; an update of a new disk adds it.
    make_image(alpha, {"ALPHA", {}});
    std::string gamma = f.image("gamma.img", {"GAMMA", {{"G.G", 1, ""}}});
    RunResult emptied = f.add({"--update", alpha, gamma});
    EXPECT_EQ(emptied.exit_code, 0) << emptied.err;
    EXPECT_EQ(summary(emptied), "added 1, updated 1, skipped 0, failed 0; entries catalogued: 1");
    EXPECT_EQ(lines_with(emptied.out, "the disk ALPHA has no entries now and has left the catalogue").size(), 1u);
    EXPECT_EQ(f.catalogued(), (std::vector<std::string>{"BETA/KEEP.ME/3", "GAMMA/G.G/1"}));
}

TEST(DskutilAdd, LabelFromNameCataloguesWithoutWritingTheImage) {
    Folder f;
    std::string plain = f.image("my disk.v2.img", UNLABELLED);
    std::string labelled = f.image("other-name.img", ALPHA);
    std::string before = file_bytes(plain);
    RunResult r = f.add({"--label-from-name", plain, labelled});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(summary(r), "added 2, updated 0, skipped 0, failed 0; entries catalogued: 4");
    std::vector<std::string> expected = alpha_contents();
    expected.push_back("MY_DISK_V2/NOTES.TXT/7");  // a label of its own is kept; the name is for the others
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(f.catalogued(), expected);
    EXPECT_EQ(file_bytes(plain), before);
    EXPECT_EQ(image_label(plain), "");
}

struct NameCase {
    const char* path;
    const char* label;  // nullptr: none can be made
};

const NameCase NAME_CASES[] = {
    {"games.img", "GAMES      "},
    {"/floppies/Disk 1 of 3.ima", "DISK_1_OF_3"},
    {"dir.with.dots/a+b=c;d[e].img", "A_B_C_D_E_ "},
    {"back\\slash.v1.img", "BACK_SLASH_"},
    {"averyveryverylongname.img", "AVERYVERYVE"},
    {"  leading blanks.img", "LEADING_BLA"},
    {"noextension", "NOEXTENSION"},
    {".hidden", "HIDDEN     "},
    {"keep-these_!#$%&'()@^`{}~", "KEEP-THESE_"},
    {"#$%&'()@^`{}~.img", "#$%&'()@^`{"},
    {"\xc3\x84sthetik.img", "ASTHETIK   "},                 // Ä
    {"A\xcc\x88sthetik.img", "ASTHETIK   "},                // A and a combining diaeresis
    {"caf\xc3\xa9 m\xc3\xbcsli.img", "CAFE_MUSLI "},
    {"Stra\xc3\x9f" "e.img", "STRASSE    "},                // ß
    {"\xc3\x86sir \xc5\x92uvre \xc5\x81\xc3\xb3" "d\xc5\xba.img", "AESIR_OEUVR"},
    {"\xc3\xa9\xc3\xa9.img", "EE         "},
    {"\xd0\x94\xd0\xb8\xd1\x81\xd0\xba 1.img", "_____1     "},  // Cyrillic: a _ for each letter
    {"tab\there\x7f\xff.img", "TAB_HERE__ "},                 // controls and a byte that is no UTF-8
    {"....img", nullptr},
    {"folder/", nullptr},
};

// Every label made is one that dsklog's label editor can type: no blank, '.' or '\\', no lower
// case, nothing outside ASCII, no character that a FAT label refuses.
bool typeable(const char* label) {
    size_t length = std::strlen(label);
    while (length > 0 && label[length - 1] == ' ') --length;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(label[i]);
        if (c <= ' ' || c >= 0x7F || (c >= 'a' && c <= 'z') || std::strchr("\"*+,./:;<=>?[\\]|", c)) return false;
    }
    return length > 0;
}

TEST(DskutilAdd, LabelsMadeFromFileNamesCanBeTypedInDsklog) {
    for (const NameCase& c : NAME_CASES) {
        char label[12] = {};
        bool made = label_from_file_name(c.path, label);
        EXPECT_EQ(made, c.label != nullptr) << c.path;
        if (c.label && made) {
            EXPECT_STREQ(label, c.label) << c.path;
            EXPECT_TRUE(typeable(label)) << label;
        }
    }
}

// The second image of a label in one run would replace the first (with --update) or be taken for
// a disk catalogued before: it is named, with the first, and skipped; the run fails.
TEST(DskutilAdd, SecondImageOfALabelInOneRunIsSkipped) {
    struct Twins {
        const char* name;
        ImageRecipe first, second;
        const char *first_image, *second_image, *label;
    };
    const Twins cases[] = {
        {"LabelledAlike", ALPHA, TWIN, "alpha.img", "twin.img", "ALPHA"},
        {"NamesAlikeInTheirFirst11", UNLABELLED, {"", {{"OTHER.DAT", 5, ""}}}, "Games disk 1.img", "Games disk 2.img",
         "GAMES_DISK_"},
    };
    for (const Twins& t : cases) {
        for (bool update : {false, true}) {
            SCOPED_TRACE(std::string(t.name) + (update ? " --update" : ""));
            Folder f;
            std::string first = f.image(t.first_image, t.first), second = f.image(t.second_image, t.second);
            std::vector<std::string> words = {"--label-from-name", first, second};
            if (update) words.insert(words.begin(), "--update");
            RunResult r = f.add(words);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(summary(r), std::string("added 1, updated 0, skipped 1, failed 0; entries catalogued: ") +
                                      (t.first.label.empty() ? "1" : "3"));
            EXPECT_EQ(lines_of(r.err), std::vector<std::string>{"dskutil add: " + second + ": skipped: the disk has the label " +
                                                                t.label + " of " + first +
                                                                ", an earlier image of this run; it would replace that disk"});
            std::vector<std::string> expected = alpha_contents();
            if (t.first.label.empty()) expected = {std::string(t.label) + "/NOTES.TXT/7"};
            EXPECT_EQ(f.catalogued(), expected);
        }
    }
}

// Only regular files and block devices are opened: a FIFO would wait for a writer for ever, and
// a folder or a character device holds no disk. Each is skipped with a line; the others go in.
TEST(DskutilAdd, WhatIsNeitherAFileNorABlockDeviceIsSkippedUnopened) {
    Folder f;
    std::string alpha = f.image("alpha.img", ALPHA);
    std::string fifo = f.dir.at("fifo.img"), folder = f.dir.at("folder.img");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::filesystem::create_directory(folder);
    RunSetup setup{{"add", "--catalog=" + f.catalog, fifo, alpha, folder, "/dev/null"}, f.dir.path};
    setup.alarm_seconds = 60;  // a run blocked in the FIFO's open ends instead of hanging the suite
    RunResult r = run_dskutil(setup);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(lines_of(r.err), (std::vector<std::string>{
                                   "dskutil add: " + fifo + ": skipped: a FIFO, not a disk image or device",
                                   "dskutil add: " + folder + ": skipped: a folder, not a disk image or device",
                                   "dskutil add: /dev/null: skipped: a character device, not a disk image or device"}));
    EXPECT_EQ(summary(r), "added 1, updated 0, skipped 3, failed 0; entries catalogued: 3");
    EXPECT_EQ(f.catalogued(), alpha_contents());
}

TEST(DskutilAdd, ProgressBarOnlyOnATerminal) {
    Folder f;
    std::string alpha = f.image("alpha.img", ALPHA), beta = f.image("beta.img", {"BETA", {{"B.B", 1, ""}}});
    RunSetup setup{{"add", "--catalog=" + f.catalog, alpha, beta}, f.dir.path};
    setup.stderr_terminal = true;
    RunResult r = run_dskutil(setup);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_NE(r.err.find("2/2 images  4 entries"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - 4), "\r\x1b[K") << "the bar is taken off its line at the end";
    EXPECT_EQ(lines_of(r.out), (std::vector<std::string>{"added 2, updated 0, skipped 0, failed 0; entries catalogued: 4"}));
}

// Three adds at once: two of the same twelve images in opposite orders, one of twelve others.
TEST(DskutilAdd, ParallelAddsOnOneCatalogueLoseNothing) {
    Folder f;
    std::vector<std::string> shared, own, expected;
    for (int i = 0; i < 24; ++i) {
        char label[12], name[16];
        std::snprintf(label, sizeof label, "DISK%02d", i);
        std::snprintf(name, sizeof name, "disk%02d.img", i);
        std::vector<ImageEntry> entries;
        for (int e = 0; e < 5; ++e) {
            entries.push_back({"FILE" + std::to_string(e) + ".DAT", static_cast<uint32_t>(i * 10 + e), ""});
            expected.push_back(std::string(label) + "/FILE" + std::to_string(e) + ".DAT/" + std::to_string(i * 10 + e));
        }
        (i < 12 ? shared : own).push_back(f.image(name, {label, entries}));
    }
    std::sort(expected.begin(), expected.end());
    std::vector<std::string> reversed(shared.rbegin(), shared.rend());
    std::vector<StartedRun> runs;
    for (const std::vector<std::string>* images : {&shared, &reversed, &own}) {
        std::vector<std::string> words = {"add", "--catalog=" + f.catalog};
        words.insert(words.end(), images->begin(), images->end());
        runs.push_back(start_dskutil({words, f.dir.path}, f.dir, "run" + std::to_string(runs.size())));
    }
    std::vector<RunResult> results;
    for (const StartedRun& run : runs) results.push_back(finish_program(run));

    for (const RunResult& r : results) EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(summary(results[2]), "added 12, updated 0, skipped 0, failed 0; entries catalogued: 60");
    // Each shared disk went in once, by one of the two runs; the other skipped it.
    int added = 0, skipped = 0;
    for (int i = 0; i < 2; ++i) {
        long a = 0, u = 0, s = 0, x = 0, n = 0;
        ASSERT_EQ(std::sscanf(summary(results[i]).c_str(), "added %ld, updated %ld, skipped %ld, failed %ld; entries catalogued: %ld",
                              &a, &u, &s, &x, &n), 5) << results[i].out;
        added += static_cast<int>(a);
        skipped += static_cast<int>(s);
    }
    EXPECT_EQ(added, 12);
    EXPECT_EQ(skipped, 12);
    EXPECT_EQ(f.catalogued(), expected);
}

TEST(DskutilAdd, BusyCatalogueIsWaitedForAndNeverHalfWritten) {
    Folder f;
    std::string alpha = f.image("alpha.img", ALPHA);
    {
        // Released after a few seconds: add waits, tries again and gets its disk in.
        WriteLock holder(f.catalog, 0);
        StartedRun run = start_dskutil({{"add", "--catalog=" + f.catalog, alpha}, f.dir.path}, f.dir, "waiting");
        sleep(3);
        holder.release();
        RunResult r = finish_program(run);
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(f.catalogued(), alpha_contents());
    }
    {
        // Never released within the bound: add says it waits, gives the disk up, says so, and the
        // catalogue is as it was; so does remove.
        WriteLock holder(f.catalog, 0);
        std::string beta = f.image("beta.img", {"BETA", {{"B.B", 1, ""}}});
        RunSetup setup{{"add", "--catalog=" + f.catalog, beta}, f.dir.path};
        setup.busy_wait = "1";
        RunResult r = run_dskutil(setup);
        setup.args = {"remove", "--catalog=" + f.catalog, "ALPHA"};
        RunResult removal = run_dskutil(setup);
        holder.release();
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(lines_with(r.err, "dskutil add: the catalogue is busy (another program is writing it); waiting up "
                                    "to 1 s").size(), 1u) << r.err;
        EXPECT_EQ(lines_with(r.err, beta + ": the catalogue stayed busy").size(), 1u) << r.err;
        EXPECT_EQ(removal.exit_code, 1);
        EXPECT_EQ(lines_with(removal.err, "dskutil remove: the catalogue is busy").size(), 1u) << removal.err;
        EXPECT_EQ(summary(r), "added 0, updated 0, skipped 0, failed 1; entries catalogued: 0");
        EXPECT_EQ(f.catalogued(), alpha_contents());
    }
}

}  // namespace
