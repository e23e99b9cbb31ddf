// The dsklog program: the substitute PC in the terminal, running the system's entry.
#include "app/startup.h"
#include "platform/terminal/program.h"

namespace {

// The adjacent literals join into one string, so a line of the text ends only where a literal
// holds \n. The closing advice names the same dskutil command that tell_how_to_make_catalog prints
// when the catalogue does not open; change the two together.
constexpr const char* USAGE =
    "Usage: dsklog [-c[X:]PATH] [-sX] [--drive=X:PATH]... [--mono] [--help] [--version]\n"
    "A disk catalogue: records the directory of every disk you catalogue, by its volume label,\n"
    "and lists the catalogue by label, file name or extension.\n"
    "\n"
    "  -cPATH          the catalogue file (default: the value of DSKLOG followed by dsklog.dbf)\n"
    "  -cX:[PATH]      the catalogue is on drive X (and, with PATH, is that file)\n"
    "  -sX             the source drive, A to D, that holds the disks to catalogue\n"
    "                  (default A, or B when the current drive is A)\n"
    "  --drive=X:PATH  put a disk image or device in drive A, B or D: a FAT image (DOS 1.x\n"
    "                  disks too), an ImageDisk, TeleDisk, CopyQM, DSK or ApriDisk file, a\n"
    "                  gzip or ZIP packed image (PATH@MEMBER), a partitioned image\n"
    "                  (PATH@N), an ISO 9660 CD-ROM image; told by content, not by name\n"
    "  --mono          monochrome colours (also when NO_COLOR is set)\n"
    "  --help          this text\n"
    "  --version       the version\n"
    "\n"
    "Keys: F1 add a disk, F2 update, F3 remove, F4 label, F5 labels, F6 list to screen,\n"
    "F7 list to dsklog.lst, F9 help, F10 exit.\n"
    "Make an empty catalogue first with: dskutil create dsklog.dbf\n";

}  // namespace

// program_entry is passed as a function, not called here, so run_program decides when it starts
// and with which arguments. `info` is a local, valid until run_program returns, and what that
// returns becomes the exit status of the process.
int main(int argc, char** argv) {
    const pc::ProgramInfo info{"dsklog", DSKLOG_VERSION, USAGE};
    return pc::run_program(argc, argv, info, program_entry);
}
