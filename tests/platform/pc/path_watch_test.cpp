// The watch on an image's path: every way the file or what its path names can change is reported
// at the next question, what happens beside the path is not, and a path the watch cannot vouch for
// gets no watch.
#include "platform/pc/path_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "files.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A file two folders down: DIR/outer/inner/disk.img.
struct Tree {
    TempDir dir;
    // Members are initialised in the order they are declared, and each path here is built from the
    // one before, so dir must stay first and the order must not change.
    std::string outer = dir.at("outer"), inner = outer + "/inner", image = inner + "/disk.img";
    Tree() {
        fs::create_directories(inner);
        write_file(image, "ONE");
        // This stands outside the watched folders but in the same temporary directory, ready to be
        // renamed over the image.
        write_file(dir.at("other.img"), "TWO");
    }
};

struct Change {
    const char* what;
    // The lambdas return nothing because ASSERT_EQ, used in some of them, leaves its function with
    // a plain return.
    std::function<void(Tree&)> apply;
};

const Change CHANGES[] = {
    {"written in place", [](Tree& t) { patch(t.image, 0, {'T'}); }},
    {"cut", [](Tree& t) { fs::resize_file(t.image, 1); }},
    {"its times set back", [](Tree& t) {
         // Access and modification time both become one second past the epoch, while size and
         // contents stay as they were.
         timespec times[2] = {{1, 0}, {1, 0}};
         ASSERT_EQ(::utimensat(AT_FDCWD, t.image.c_str(), times, 0), 0);
     }},
    {"its mode changed", [](Tree& t) { ASSERT_EQ(::chmod(t.image.c_str(), 0400), 0); }},
    {"another file renamed over it", [](Tree& t) { fs::rename(t.dir.at("other.img"), t.image); }},
    {"removed and made again", [](Tree& t) {
         fs::remove(t.image);
         // TWO is as long as ONE, so the file's size gives no hint that it is another file.
         write_file(t.image, "TWO");
     }},
    {"its folder renamed and another put in its place", [](Tree& t) {
         // The watched file moves along with its folder and is itself untouched; only the path now
         // leads to a different file. A watch on the file alone would miss this.
         fs::rename(t.inner, t.inner + ".old");
         fs::create_directories(t.inner);
         write_file(t.image, "TWO");
     }},
    {"a folder further up renamed and another put in its place", [](Tree& t) {
         fs::rename(t.outer, t.outer + ".old");
         fs::create_directories(t.inner);
         write_file(t.image, "TWO");
     }},
    {"a folder on the way made unsearchable", [](Tree& t) { ASSERT_EQ(::chmod(t.outer.c_str(), 0), 0); }},
};

TEST(PathWatch, EveryChangeOfTheFileOrOfWhatItsPathNamesIsReportedAtOnce) {
    for (const Change& change : CHANGES) {
        SCOPED_TRACE(change.what);
        Tree tree;
        pc::PathWatch watch;
        ASSERT_TRUE(pc::watch_path(tree.image, watch));
        // Asked once before the change, so that a watch that reports its own setting up, or says
        // changed regardless, fails here.
        EXPECT_TRUE(pc::path_quiet(watch));
        change.apply(tree);
        EXPECT_FALSE(pc::path_quiet(watch));
        ::chmod(tree.outer.c_str(), 0755);
    }
}

TEST(PathWatch, WhatHappensBesideThePathIsNotReportedAndAReportIsMadeOnce) {
    Tree tree;
    pc::PathWatch watch;
    ASSERT_TRUE(pc::watch_path(tree.image, watch));
    // Siblings come and go in the file's folder and further up; the file is read.
    for (const std::string& folder : {tree.inner, tree.outer, tree.dir.path}) {
        // The sibling's name starts with the image's own, so matching by prefix would give a false
        // report.
        write_file(folder + "/disk.img.new", "X");
        fs::rename(folder + "/disk.img.new", folder + "/beside");
        fs::remove(folder + "/beside");
    }
    // Opening and reading the file must not count as a change.
    EXPECT_EQ(file_bytes(tree.image), "ONE");
    EXPECT_TRUE(pc::path_quiet(watch));
    patch(tree.image, 0, {'T'});
    // The first question after the write uses the report up; the second covers only the time since
    // then and finds nothing.
    EXPECT_FALSE(pc::path_quiet(watch));
    EXPECT_TRUE(pc::path_quiet(watch));
}

TEST(PathWatch, AWatchTheKernelDroppedNeverSaysQuietAgain) {
    Tree tree;
    pc::PathWatch watch;
    ASSERT_TRUE(pc::watch_path(tree.image, watch));
    fs::remove_all(tree.outer);  // nothing holds the file: its watch goes with it
    // Unlike an ordinary change, which is reported once, the loss of the watch has to be reported
    // at both questions.
    EXPECT_FALSE(pc::path_quiet(watch));
    EXPECT_FALSE(pc::path_quiet(watch));  // nothing happened since, but no watch can say so
}

TEST(PathWatch, APathThroughALinkOrWithDotsGetsNoWatch) {
    Tree tree;
    fs::create_directory_symlink(tree.inner, tree.dir.at("link"));
    for (const std::string& path : {tree.dir.at("link/disk.img"), tree.inner + "/./disk.img",
                                    tree.inner + "/../inner/disk.img", tree.inner + "//disk.img"}) {
        SCOPED_TRACE(path);
        pc::PathWatch watch;
        EXPECT_FALSE(pc::watch_path(path, watch));
        // A watch that was not set answers as if something had changed, so a caller cannot take an
        // unwatched file for an unchanged one.
        EXPECT_FALSE(pc::path_quiet(watch));
    }
    // A plain relative path is watched from the working directory down.
    fs::path here = fs::current_path();
    fs::current_path(tree.dir.path);
    pc::PathWatch watch;
    // The result is kept and checked only after the working directory is put back, so a failure
    // here cannot leave later tests running inside the temporary folder.
    bool watched = pc::watch_path("outer/inner/disk.img", watch);
    fs::current_path(here);
    EXPECT_TRUE(watched);
    EXPECT_TRUE(pc::path_quiet(watch));
    // The working directory is a different one by now, yet the change must still be seen: the
    // watch holds on to the folders it found, not to the relative text.
    fs::rename(tree.dir.at("other.img"), tree.image);
    EXPECT_FALSE(pc::path_quiet(watch));
}

TEST(PathWatch, AForkedChildLetsItsCopyGoAndLeavesTheEventsToItsParent) {
    Tree tree;
    pc::PathWatch watch;
    ASSERT_TRUE(pc::watch_path(tree.image, watch));
    // Descriptors open at a fork share their state between both processes, so an event read by the
    // child would be gone for the parent.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Nothing has changed yet, but the child's copy must already refuse to say quiet; exit
        // code 0 stands for that.
        bool quiet_before = pc::path_quiet(watch);
        patch(tree.image, 0, {'T'});
        // The answer is ignored: this call only gives the child the chance to take the event,
        // which the parent then looks for.
        pc::path_quiet(watch);
        // _exit runs no destructors, so the child does not clean up the tree its parent still
        // uses.
        _exit(quiet_before ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's copy said quiet";
    EXPECT_FALSE(pc::path_quiet(watch)) << "the child took the parent's event";
    EXPECT_TRUE(pc::path_quiet(watch));
}

TEST(PathWatch, AMountOverAFolderOnThePathIsReported) {
    Tree tree;
    fs::create_directories(tree.dir.at("elsewhere"));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // In a mount namespace of its own, so that nothing outside sees the mount.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(2);
        // Set in the child after the fork, because a copy inherited from the parent would not say
        // quiet.
        pc::PathWatch watch;
        if (!pc::watch_path(tree.image, watch) || !pc::path_quiet(watch)) _exit(3);
        // The bind mount hides inner and the image behind an empty folder without altering either,
        // so only the mount itself can give the change away.
        if (::mount(tree.dir.at("elsewhere").c_str(), tree.outer.c_str(), nullptr, MS_BIND, nullptr) != 0) _exit(2);
        _exit(pc::path_quiet(watch) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no mount namespace can be made here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the mount went unreported; 3: no watch";
}

}  // namespace
