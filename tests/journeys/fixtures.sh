# Floppy images for the journeys, made with mkfs.fat and mtools in the working directory. Every
# entry gets a fixed date and time (UTC), so that listings can be compared byte for byte.
export MTOOLS_SKIP_CHECK=1 TZ=UTC

# add_file IMAGE NAME SIZE "YYYY-MM-DD HH:MM:SS" [ATTRIBUTES]: a file of SIZE bytes; ATTRIBUTES
# are mattrib's words (+r +h +s).
add_file() {
    mkdir -p files
    head -c "$3" /dev/zero | tr '\0' 'x' > "files/$2"
    touch -d "$4" "files/$2"
    mcopy -m -i "$1" "files/$2" "::$2" || fail "mcopy of $2 failed"
    if [ -n "${5:-}" ]; then mattrib -i "$1" $5 "::$2" || fail "mattrib of $2 failed"; fi
    rm -f "files/$2"
}

# add_directory IMAGE NAME "YYYY-MM-DD HH:MM:SS": an empty subdirectory.
add_directory() {
    mkdir -p "files/$2"
    touch -d "$3" "files/$2"
    mcopy -s -m -i "$1" "files/$2" :: || fail "mcopy of the directory $2 failed"
    rm -rf "files/$2"
}

# The listing disk: label ARCHIVE01, 19 files and one subdirectory (20 entries, more than one
# page of 18), with a read-only, a hidden and system, and a system file, two names without an
# extension, a size of seven digits, times around noon and midnight and a year after 2000.
make_listing_disk() {
    mkfs.fat -C -n ARCHIVE01 "$1" 1440 >/dev/null || fail "mkfs.fat failed"
    add_file "$1" AUTOEXEC.BAT 128 "1991-05-04 09:15:00"
    add_file "$1" CONFIG.SYS 256 "1991-05-04 09:16:00" +r
    add_file "$1" COMMAND.COM 47845 "1991-04-09 05:00:00" +s
    add_file "$1" IO.SYS 2048 "1991-04-09 05:00:00" "+h +s +r"
    add_file "$1" README.TXT 1500 "1994-03-01 12:30:00"
    add_file "$1" README.DOC 3000 "1994-03-01 13:05:00"
    add_file "$1" NOTES.TXT 640 "2001-07-15 00:15:00"
    add_file "$1" GAME.EXE 123456 "1993-11-20 18:45:00"
    add_file "$1" GAME.DAT 1048576 "1993-11-20 18:46:00"
    add_file "$1" LETTER1.DOC 900 "1992-01-10 10:00:00"
    add_file "$1" LETTER2.DOC 1100 "1992-01-11 11:00:00"
    add_file "$1" LETTER3.DOC 1200 "1992-01-12 23:59:58"
    add_file "$1" MAKEFILE 333 "1995-06-30 16:20:00"
    add_file "$1" TODO 20 "1995-07-01 08:00:00"
    add_file "$1" PHOTO.BMP 30000 "1996-12-24 20:00:00"
    add_file "$1" SONG.MID 5000 "1996-12-25 07:30:00"
    add_file "$1" SETUP.EXE 40000 "1993-08-08 08:08:08"
    add_file "$1" SETUP.INI 400 "1993-08-08 08:08:10"
    add_file "$1" BACKUP.ZIP 10000 "1999-12-31 23:58:00"
    add_directory "$1" UTILS "1992-02-02 10:20:00"
}

# An unlabelled floppy with two files.
make_blank_disk() {
    mkfs.fat -C "$1" 1440 >/dev/null || fail "mkfs.fat failed"
    add_file "$1" WORK.TXT 700 "1997-04-01 10:00:00"
    add_file "$1" PLAN.DOC 1800 "1997-04-02 11:30:00"
}
