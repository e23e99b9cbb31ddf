// The platform's own command-line words.
#include "platform/terminal/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds an argv as main would get it: the program's name first, then the given words, then a null
// that the count leaves out. The pointers are taken only after the name is inserted, because the
// insertion may move the strings.
pc::term::PlatformOptions parse(std::vector<std::string> words) {
    words.insert(words.begin(), "dsklog");
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    return pc::term::parse_platform_options(static_cast<int>(words.size()), argv.data());
}

// One "LETTER=path " per mapping, in the order the options hold them, so a comparison checks order
// as well as content. Each ends in a blank: two mappings read "D=/dev/sdb1 B=b.img ".
std::string drives_of(const pc::term::PlatformOptions& options) {
    std::string out;
    for (const pc::DriveMapping& d : options.config.drives) out += std::string(1, d.letter) + "=" + d.path + " ";
    return out;
}

TEST(PlatformOptions, DriveMappings) {
    struct Case {
        std::vector<std::string> words;
        std::string drives;
    };
    // A lower-case letter is stored in upper case, and only the first colon divides letter from
    // path. A repeated letter replaces the earlier path but keeps its place: A, B, a gives A=three
    // before B=two.
    const Case cases[] = {
        {{}, ""},
        {{"-sb", "--drive=a:/tmp/x.img", "-cC:cat.dbf"}, "A=/tmp/x.img "},
        {{"--drive=D:/dev/sdb1", "--drive=B:b.img"}, "D=/dev/sdb1 B=b.img "},
        {{"--drive=A:one", "--drive=B:two", "--drive=a:three"}, "A=three B=two "},
        {{"--drive=A:with:colon and blank"}, "A=with:colon and blank "},
        {{"-drive=C:x", "x--drive=C:y"}, ""},  // not the platform's words
    };
    for (const Case& c : cases) {
        pc::term::PlatformOptions options = parse(c.words);
        // Words that are not the platform's, such as -sb or x--drive=C:y, must pass without an
        // error.
        EXPECT_EQ(options.error, "");
        EXPECT_EQ(drives_of(options), c.drives);
    }
}

TEST(PlatformOptions, BadWordsGiveOneLineErrors) {
    const std::vector<std::string> bad = {"--drive=C:x.img", "--drive=A:", "--drive=Ax.img", "--drive", "--drive=",
                                          "--drive=AB:x", "--colour", "--", "--MONO", "--help=yes"};
    for (const std::string& word : bad) {
        // A good mapping stands first, so the error has to name the word at fault and not merely
        // the first one.
        pc::term::PlatformOptions options = parse({"--drive=A:a.img", word});
        // The closing quote matters: '--drive' would not be found in a message about '--drive='.
        EXPECT_NE(options.error.find("'" + word + "'"), std::string::npos) << word << ": " << options.error;
        EXPECT_EQ(options.error.find('\n'), std::string::npos);
    }
}

TEST(PlatformOptions, Flags) {
    pc::term::PlatformOptions plain = parse({"-sb"});
    EXPECT_FALSE(plain.config.monochrome);
    EXPECT_FALSE(plain.help);
    EXPECT_FALSE(plain.version);
    EXPECT_TRUE(parse({"--mono"}).config.monochrome);
    EXPECT_TRUE(parse({"--help"}).help);
    EXPECT_TRUE(parse({"x", "--version"}).version);
}

}  // namespace
