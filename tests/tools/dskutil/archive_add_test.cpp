// Archives on a disk read whole, through dskutil add and find: archives made at test time by zip,
// 7z, arj and gcab (LHA, ARC and RAR, which no Debian tool writes, built from their header layouts
// by fuzz/handmade_archives.py; lhasa lists the LHA, 7z the RAR) copied with mcopy into a subdirectory
// of a mkfs.fat image. Each kind's member rows against its tool's own listing (names, sizes) and
// Python's zlib, hashlib and time over the host files (CRC-32, SHA-256, DOS date and time); a
// nested ZIP one level deep; archives cut short; member names that climb out or start at the
// root kept as names; a member past the unpacking limits; find over members; --no-archives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "deep_fixture.h"
#include "dskutil_run.h"
#include "fat_image.h"
#include "files.h"
#include "shell.h"
#include "temp_dir.h"

namespace {

// Expected member rows, "NAME|size|date|time|attributes|crc32|sha256|damaged", from the tool's
// listing of the archive (names, sizes, directories, and for ARJ which members are stored) and
// the host files under FILES (content checksums, DOS time in local time). ARC has no lister: its
// members are the files it was made from, named on the command line.
constexpr const char* EXPECTED_ROWS = R"(
import hashlib, os, re, subprocess, sys, time, zlib
kind, archive, files = sys.argv[1:4]
def run(*cmd): return subprocess.run(cmd, capture_output=True, text=True, check=True).stdout
members = []  # (name as stored, size, is a directory, content unpacked, the CRC-32 the tool shows)
if kind == 'zip':
    for line in run('unzip', '-v', archive).splitlines():
        f = line.split()
        if len(f) == 8 and re.fullmatch('[0-9a-f]{8}', f[6]): members.append((f[7], int(f[0]), f[7].endswith('/'), True, f[6]))
elif kind in ('7z', 'rar'):
    for block in run('7z', 'l', '-slt', archive).split('\n\n'):
        d = dict(l.split(' = ', 1) for l in block.splitlines() if ' = ' in l)
        if 'Attributes' in d: members.append((d['Path'], int(d['Size']), d['Attributes'].startswith('D'), True, d['CRC'].lower()))
elif kind == 'arj':
    lines = run('arj', 'v', archive).splitlines()
    for i, line in enumerate(lines):
        m = re.match(r'\d{3}\) (.*)', line)
        if m:
            f = lines[i + 1].split()
            members.append((m.group(1), int(f[2]), False, f[-1].lstrip('+') == '0', None))
elif kind == 'lha':
    for f in (line.split() for line in run('lha', 'v', archive).splitlines()):
        if len(f) >= 10 and f[4].startswith('-l'): members.append((f[-1].upper(), int(f[2]), False, True, None))
elif kind == 'cab':
    for f in (line.split() for line in run('gcab', '-l', archive).splitlines()):
        members.append((f[0], int(f[1]), False, True, None))
else:
    members = [(n, os.path.getsize(os.path.join(files, n)), False, True, None) for n in sys.argv[4:]]
for name, size, directory, unpacked, shown_crc in members:
    dos = name.rstrip('/').replace('/', '\\')
    host = os.path.join(files, dos.replace('\\', '/'))
    t = time.localtime(os.stat(host).st_mtime)
    date = (t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday
    clock = t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2
    data = b'' if directory else open(host, 'rb').read()
    crc = 'NULL' if directory else '%08x' % zlib.crc32(data)
    assert shown_crc in (None, '', '00000000' if directory else crc), (name, shown_crc, crc)
    sha = hashlib.sha256(data).hexdigest() if unpacked and not directory else 'NULL'
    print('|'.join(map(str, [dos, size, date, clock, 16 if directory else 0, crc, sha, 0])))
)";

// The member rows under an archive's path, in the form above.
std::string member_rows_sql(const std::string& archive) {
    std::string prefix = archive + "\\";
    return "SELECT substr(path, " + std::to_string(prefix.size() + 1) + "), size, date, time, attributes,"
           " CASE WHEN crc32 IS NULL THEN NULL ELSE printf('%08x', crc32) END,"
           " CASE WHEN sha256 IS NULL THEN NULL ELSE lower(hex(sha256)) END, damaged FROM deep_entries"
           " WHERE substr(path, 1, " + std::to_string(prefix.size()) + ") = '" + prefix + "' ORDER BY rowid";
}

std::vector<std::string> sorted(std::vector<std::string> rows) {
    std::sort(rows.begin(), rows.end());
    return rows;
}

void host_file(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    write_file(path, bytes);
}

std::string handmade(const std::string& words) {
    return "python3 " + shell_quoted(HANDMADE_ARCHIVES) + " " + words;
}

struct KindCase {
    const char* kind;
    const char* archive;  // its name in \GAMES
    const char* make;     // run in the host files' folder, OUT the archive to write
    const char* members;  // for ARC: the files it holds
};

const KindCase KINDS[] = {
    {"zip", "T.ZIP", "zip -q -r OUT DOOM.EXE README.TXT SUB", ""},
    {"7z", "T.7Z", "7z a -bd OUT DOOM.EXE README.TXT SUB >/dev/null", ""},
    {"arj", "T.ARJ", "arj a -r OUT DOOM.EXE README.TXT SUB >/dev/null", ""},
    {"lha", "T.LZH", "HANDMADE lha OUT DOOM.EXE README.TXT 'SUB\\IN.TXT=SUB/IN.TXT'", ""},
    {"cab", "T.CAB", "gcab -c OUT DOOM.EXE README.TXT SUB/IN.TXT", ""},
    {"cab", "Z.CAB", "gcab -cz OUT DOOM.EXE README.TXT SUB/IN.TXT", ""},
    {"arc", "T.ARC", "HANDMADE arc OUT DOOM.EXE README.TXT", "DOOM.EXE README.TXT"},
    {"rar", "T.RAR", "HANDMADE rar OUT DOOM.EXE README.TXT 'SUB\\IN.TXT=SUB/IN.TXT'", ""},
};

// One floppy, ARCDISK, with every kind above in \GAMES beside archives made to show one fault
// each, catalogued once for all the tests; and the same disk with --no-archives.
struct Collection {
    TempDir dir;
    std::string files = dir.at("files"), disk = dir.at("disk"), games = disk + "/GAMES";
    std::string catalog = dir.at("dsklog.dbf"), plain_catalog = dir.at("plain.dbf");
    RunResult added, added_plain;

    void in_files(const std::string& command) { must("cd " + shell_quoted(files) + " && " + command); }
    std::string out(const char* name) const { return shell_quoted(games + "/" + name); }

    Collection() {
        host_file(files + "/DOOM.EXE", "doom, the game\r\n");
        std::string text;
        for (int i = 0; i < 60; ++i) text += "a line of the read-me that packs well " + std::to_string(i) + "\r\n";
        host_file(files + "/README.TXT", text);
        host_file(files + "/SUB/IN.TXT", "inside a folder\r\n");
        std::filesystem::create_directories(games);
        must("find " + shell_quoted(files) + " -exec touch -d " + shell_quoted(FILE_TIME) + " {} +");
        for (const KindCase& k : KINDS) {
            std::string make = k.make;
            make.replace(make.find("OUT"), 3, out(k.archive));
            if (make.rfind("HANDMADE ", 0) == 0) make = handmade(make.substr(9));
            in_files(make);
        }
        make_faulty_archives();
        host_file(disk + "/NOTES.TXT", "not an archive\r\n");
        make_tree_image(dir.at("arc.img"), "-F 12 -n ARCDISK", 1440, disk);
        make_catalog(catalog);
        make_catalog(plain_catalog);
        std::filesystem::create_directories(dir.at("run/deep"));
        added = run_dskutil({{"add", "--catalog=" + catalog, dir.at("arc.img")}, dir.at("run/deep")});
        added_plain = run_dskutil({{"add", "--no-archives", "--catalog=" + plain_catalog, dir.at("arc.img")}, dir.path});
    }

    void make_faulty_archives() {
        // Nested: OUTER.ZIP holds INNER.ZIP (which holds DEEP.ZIP) and T.ARJ.
        in_files("zip -q " + shell_quoted(dir.at("DEEP.ZIP")) + " DOOM.EXE");
        in_files("cp " + shell_quoted(dir.at("DEEP.ZIP")) + " DEEP.ZIP && zip -q INNER.ZIP DOOM.EXE DEEP.ZIP && "
                 "cp " + out("T.ARJ") + " T.ARJ && zip -q " + out("OUTER.ZIP") + " INNER.ZIP T.ARJ");
        // Cut short in its second member's content.
        host_file(files + "/BIG1.BIN", std::string(3000, 'a'));
        host_file(files + "/BIG2.BIN", std::string(3000, 'b'));
        in_files("zip -q -0 cut.zip BIG1.BIN BIG2.BIN && head -c 4000 cut.zip >" + out("CUT.ZIP"));
        in_files("arj a -m0 cut.arj BIG1.BIN BIG2.BIN >/dev/null && head -c 4000 cut.arj >" + out("CUT.ARJ"));
        // Names that would climb out of a folder or start at the root, if anything were extracted.
        must("python3 -c " + shell_quoted("import sys, zipfile\n"
                                          "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                          "z.writestr(zipfile.ZipInfo('../../x', (2021, 3, 4, 5, 6, 8)), 'climb')\n"
                                          "z.writestr(zipfile.ZipInfo('/etc/passwd', (2021, 3, 4, 5, 6, 8)), 'root')\n") +
             " " + out("EVIL.ZIP"));
        // 8 MiB of zeros packs to about a kilobyte: past 1000 to 1.
        host_file(files + "/ZEROS.BIN", std::string(8 << 20, '\0'));
        in_files("7z a -bd " + out("BOMB.7Z") + " ZEROS.BIN DOOM.EXE >/dev/null");
        // Deflate64, which libarchive does not unpack.
        in_files("7z a -bd -tzip -mm=Deflate64 " + out("D64.ZIP") + " README.TXT >/dev/null");
    }

    std::vector<std::string> rows(const std::string& archive, const std::string& on = "") const {
        return sql_rows(on.empty() ? catalog : on, member_rows_sql(archive).c_str());
    }
    std::vector<std::string> expected(const KindCase& k) const {
        return lines_of(must("python3 -c " + shell_quoted(EXPECTED_ROWS) + " " + k.kind + " " +
                             shell_quoted(games + "/" + k.archive) + " " + shell_quoted(files) + " " + k.members));
    }
    RunResult find(std::vector<std::string> words) const {
        words.insert(words.begin(), {"find", "--catalog=" + catalog});
        return run_dskutil({words, dir.path});
    }
};

class ArchiveAdd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { c = new Collection; }
    static void TearDownTestSuite() {
        delete c;
        c = nullptr;
    }
    static Collection* c;
};
Collection* ArchiveAdd::c = nullptr;

TEST_F(ArchiveAdd, EachKindListsWhatItsToolLists) {
    ASSERT_EQ(c->added.exit_code, 0) << c->added.err;
    for (const KindCase& k : KINDS) {
        SCOPED_TRACE(k.archive);
        std::vector<std::string> expected = c->expected(k);
        ASSERT_GE(expected.size(), 2u) << "the tool listed too little";
        EXPECT_EQ(sorted(c->rows(std::string("\\GAMES\\") + k.archive)), sorted(expected));
        // The archive's own entry stays a whole file of the disk.
        std::string own = "SELECT damaged, lower(hex(sha256)) FROM deep_entries WHERE path = '\\GAMES\\" +
                          std::string(k.archive) + "'";
        std::string sha = must("sha256sum " + c->out(k.archive)).substr(0, 64);
        EXPECT_EQ(sql_rows(c->catalog, own.c_str()), std::vector<std::string>{"0|" + sha});
    }
}

TEST_F(ArchiveAdd, NestedArchivesAreListedOneLevelDeep) {
    std::vector<std::string> paths;
    for (const std::string& row : c->rows("\\GAMES\\OUTER.ZIP")) paths.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(sorted(paths), sorted({"INNER.ZIP", "INNER.ZIP\\DOOM.EXE", "INNER.ZIP\\DEEP.ZIP", "T.ARJ",
                                     "T.ARJ\\DOOM.EXE", "T.ARJ\\README.TXT", "T.ARJ\\SUB\\IN.TXT"}));
    // Deeper archives are members only; the nested ones' rows are as their own archives'.
    EXPECT_EQ(c->rows("\\GAMES\\OUTER.ZIP\\T.ARJ"), c->rows("\\GAMES\\T.ARJ"));
    std::string sha = must("sha256sum " + shell_quoted(c->dir.at("DEEP.ZIP"))).substr(0, 64);
    std::vector<std::string> deep = c->rows("\\GAMES\\OUTER.ZIP\\INNER.ZIP");
    ASSERT_EQ(deep.size(), 2u);
    EXPECT_NE(std::find_if(deep.begin(), deep.end(), [&](const std::string& r) { return r.find(sha) != std::string::npos; }),
              deep.end());
}

TEST_F(ArchiveAdd, ArchiveCutShortIsMarkedDamagedAndTheDiskCatalogued) {
    EXPECT_EQ(c->added.exit_code, 0);
    for (const char* archive : {"\\GAMES\\CUT.ZIP", "\\GAMES\\CUT.ARJ"}) {
        SCOPED_TRACE(archive);
        std::string own = std::string("SELECT damaged FROM deep_entries WHERE path = '") + archive + "'";
        EXPECT_EQ(sql_rows(c->catalog, own.c_str()), std::vector<std::string>{"1"});
        std::vector<std::string> rows = c->rows(archive);
        ASSERT_FALSE(rows.empty());
        std::string crc = must("python3 -c 'import zlib; print(\"%08x\" % zlib.crc32(b\"a\" * 3000))'").substr(0, 8);
        EXPECT_EQ(rows[0].substr(0, rows[0].find('|', 9)), "BIG1.BIN|3000");
        EXPECT_NE(rows[0].find("|" + crc + "|"), std::string::npos) << rows[0];
        EXPECT_EQ(rows[0].back(), '0');
        EXPECT_NE(c->added.err.find(std::string(archive) + ": the archive is damaged: "), std::string::npos) << c->added.err;
    }
    // Damaged archives are not damaged cluster chains.
    EXPECT_EQ(c->added.err.find("damaged cluster chains"), std::string::npos) << c->added.err;
    EXPECT_EQ(sql_rows(c->catalog, "SELECT count(*) FROM deep_entries WHERE path = '\\NOTES.TXT'"),
              std::vector<std::string>{"1"});
}

TEST_F(ArchiveAdd, MemberNamesThatClimbOutAreOnlyNames) {
    std::vector<std::string> paths;
    for (const std::string& row : c->rows("\\GAMES\\EVIL.ZIP")) paths.push_back(row.substr(0, row.find('|')));
    EXPECT_EQ(paths, (std::vector<std::string>{"..\\..\\x", "\\etc\\passwd"}));
    // Nothing was written where the run stood, nor where "../../x" would have gone.
    EXPECT_TRUE(std::filesystem::is_empty(c->dir.at("run/deep")));
    EXPECT_FALSE(std::filesystem::exists(c->dir.at("x")));
}

TEST_F(ArchiveAdd, MemberPastTheUnpackingLimitsKeepsItsListing) {
    std::vector<std::string> rows = sorted(c->rows("\\GAMES\\BOMB.7Z"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].substr(0, rows[1].find('|', 10)), "ZEROS.BIN|8388608");
    EXPECT_NE(rows[1].find("|NULL|NULL|0"), std::string::npos) << rows[1];
    EXPECT_EQ(rows[0].substr(0, 9), "DOOM.EXE|");
    EXPECT_EQ(rows[0].find("|NULL"), std::string::npos) << rows[0];
    EXPECT_NE(c->added.err.find("\\GAMES\\BOMB.7Z: members past the unpacking limits"), std::string::npos)
        << c->added.err;
}

TEST_F(ArchiveAdd, MemberOfAMethodLibarchiveLacksIsListedUndamaged) {
    std::vector<std::string> rows = c->rows("\\GAMES\\D64.ZIP");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].substr(0, 11), "README.TXT|");
    EXPECT_NE(rows[0].find("|NULL|NULL|0"), std::string::npos) << rows[0];
    EXPECT_EQ(sql_rows(c->catalog, "SELECT damaged FROM deep_entries WHERE path = '\\GAMES\\D64.ZIP'"),
              std::vector<std::string>{"0"});
    EXPECT_NE(c->added.err.find("\\GAMES\\D64.ZIP: members packed with a method libarchive does not unpack"),
              std::string::npos) << c->added.err;
}

TEST_F(ArchiveAdd, FindMatchesMembersByPathAndByStoredCrc) {
    RunResult r = c->find({"--format=csv", "\\GAMES\\T.ZIP\\*.EXE", "games/t.arj/sub/*.*"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> found;
    for (const std::string& line : lines_of(r.out)) found.push_back(line.substr(0, line.find(",,")));
    EXPECT_EQ(sorted(found), sorted({"label,path,long_name,size,date,time,attributes,crc32,sha256\r",
                                     "ARCDISK,\\GAMES\\T.ZIP\\DOOM.EXE", "ARCDISK,\\GAMES\\T.ARJ\\SUB\\IN.TXT"}));
    // README.TXT is packed in T.ARJ: only the CRC-32 ARJ stores is known of it there.
    std::string crc = must("python3 -c 'import sys, zlib; print(\"%08x\" % zlib.crc32(open(sys.argv[1], \"rb\").read()))' " +
                           shell_quoted(c->files + "/README.TXT")).substr(0, 8);
    r = c->find({"--hash=" + crc});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    for (const char* archive : {"T.ZIP", "T.7Z", "T.ARJ", "T.LZH", "T.CAB", "Z.CAB", "T.ARC", "T.RAR", "OUTER.ZIP\\T.ARJ"})
        EXPECT_NE(r.out.find(std::string("\\GAMES\\") + archive + "\\README.TXT"), std::string::npos) << archive << r.out;
    // And the hit shows that CRC-32, with no SHA-256 beside it.
    r = c->find({"--format=csv", "\\GAMES\\T.ARJ\\README.TXT"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find("," + crc + ",\r\n"), std::string::npos) << r.out;
}

TEST_F(ArchiveAdd, NoArchivesLeavesTheMembersOut) {
    ASSERT_EQ(c->added_plain.exit_code, 0) << c->added_plain.err;
    const char* files = "SELECT path, lower(hex(sha256)) FROM deep_entries WHERE path NOT LIKE '\\GAMES\\%\\%' ORDER BY path";
    std::vector<std::string> plain = sql_rows(c->plain_catalog, files);
    EXPECT_EQ(plain, sql_rows(c->catalog, files));
    EXPECT_EQ(sql_rows(c->plain_catalog, "SELECT count(*) FROM deep_entries"),
              std::vector<std::string>{std::to_string(plain.size())});
    // Nor is a cut archive damage when it is only a file.
    EXPECT_EQ(c->added_plain.err.find("archive"), std::string::npos) << c->added_plain.err;
    EXPECT_EQ(sql_rows(c->plain_catalog, "SELECT count(*) FROM deep_entries WHERE damaged = 1"),
              std::vector<std::string>{"0"});
}

// verify reads the disk as it was added: with its members, or without them when told so.
TEST_F(ArchiveAdd, VerifyComparesMembersAsTheDiskWasAdded) {
    const struct {
        const std::string* catalog;
        std::vector<std::string> flags;
        int exit_code;
    } cases[] = {{&c->catalog, {}, 0},
                 {&c->plain_catalog, {"--no-archives"}, 0},
                 {&c->plain_catalog, {}, 1}};
    for (const auto& k : cases) {
        std::vector<std::string> args{"verify", "--catalog=" + *k.catalog};
        args.insert(args.end(), k.flags.begin(), k.flags.end());
        args.push_back(c->dir.at("arc.img"));
        RunResult r = run_dskutil({args, c->dir.path});
        EXPECT_EQ(r.exit_code, k.exit_code) << *k.catalog << r.out << r.err;
    }
}

}  // namespace
