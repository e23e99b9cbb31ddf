// dskutil note: the free-text note of a disk read whole, kept in its deep row, in a transaction of
// its own. A root-only disk has no such row: it is refused rather than given a row that would
// call it read whole.
#include <cstdio>
#include <string>

#include "disk/catalog_transaction.h"
#include "catalog.h"
#include "commands.h"
#include "deep_schema.h"
#include "labels.h"
#include "options.h"
#include "output.h"
#include "query.h"
#include "relabel.h"
#include "shown.h"
#include "sql_statement.h"
#include "platform/engine/record_engine_database.h"

namespace {

constexpr const char* HELP =
    "Usage: dskutil note [--catalog=PATH] LABEL TEXT\n"
    "Sets the note of the disk LABEL to TEXT, in place of the one it had (an empty TEXT clears\n"
    "it); a note is kept when the disk is read again. TEXT is one line of printable UTF-8. LABEL\n"
    "is given exactly as it is catalogued, as for dskutil remove. Only a disk read whole has a\n"
    "note: a root-only disk (one dsklog catalogued, or one added with --root-only) is refused\n"
    "until dskutil add --update reads it whole.\n"
    "\n"
    "  --catalog=PATH  the catalogue file (default: dsklog's, DSKLOG followed by dsklog.dbf)\n"
    "\n"
    "Exit status: 0 when the note was set, 1 when the disk is not catalogued, is root only, or the\n"
    "catalogue could not be written (it is then unchanged), 2 for wrong usage or a catalogue that\n"
    "cannot be opened.\n";

// The outcomes that run_note turns into messages; only `noted` can lead to exit code 0.
enum class Noting { noted, not_catalogued, root_only, not_written };

// The note into the disk's deep row; false with the reason when a statement failed.
bool set_note(sqlite3* db, const char* label, const char* text, bool& found, std::string& error) {
    // The upgrade has to come before the UPDATE is prepared, since SQLite refuses to prepare a
    // statement that names a table or column the schema lacks.
    if (!upgrade_deep_schema(db, error)) return false;
    SqlStatement st;
    if (!prepare_sql(db, "UPDATE deep_disks SET note = ?2 WHERE label = ?1", st, error)) return false;
    // The label is bound as a blob of exactly DISK_LABEL_SIZE bytes, without its terminator;
    // SQLite never finds a blob equal to a text value, so the binding type matters. SQLITE_STATIC
    // makes no copy: both buffers must outlive the statement, and they belong to the caller.
    sqlite3_bind_blob(st.handle, 1, label, DISK_LABEL_SIZE, SQLITE_STATIC);
    sqlite3_bind_text(st.handle, 2, text, -1, SQLITE_STATIC);
    if (!step_done(db, st, error)) return false;
    // SQLite counts the rows the UPDATE matched, even where the new note equals the old one, so 0
    // means that the disk has no deep row.
    found = sqlite3_changes(db) > 0;
    return true;
}

// Counts the label's entries inside the transaction, then sets the note. Once the transaction has
// begun, each way out passes through finish_catalog_work, which must stay so when a return is
// added.
Noting note_disk(uint8_t* position_block, const char* label, const char* text, std::string& error) {
    if (begin_catalog_writing("note", position_block) != STATUS_OK) return Noting::not_written;
    long entries = entries_of_label(position_block, label);
    // 0 entries means an unknown label and -1 a failed read; they end the work alike but are
    // reported differently.
    if (entries <= 0) {
        finish_catalog_work(position_block, false);
        return entries == 0 ? Noting::not_catalogued : Noting::not_written;
    }
    bool found = false;
    bool stored = set_note(pc::engine_database(position_block), label, text, found, error);
    // A root-only disk aborts too: an upgrade made for it alone is not kept.
    bool committed = finish_catalog_work(position_block, stored && found);
    // Asked before `committed`, because this work was ended without a commit and would otherwise
    // be reported as a failed write.
    if (stored && !found) return Noting::root_only;
    return committed ? Noting::noted : Noting::not_written;
}

}  // namespace

int run_note(int argc, char** argv) {
    Option options[] = {{"catalog", "PATH", false, nullptr}};
    CommandWords words{"note", HELP, options, 1, {}};
    int exit_code = EXIT_DONE;
    if (!read_command_words(argc, argv, words, &exit_code)) return exit_code;
    // Exactly two words: a note with blanks in it has to reach the program as one quoted argument.
    if (words.operands.size() != 2) return usage_error("note", "LABEL and TEXT are to be given");
    char label[DISK_LABEL_SIZE + 1];
    if (!parse_disk_label(words.operands[0], label))
        return usage_error("note", "%s cannot be a disk label (11 characters at most)",
                           quoted(words.operands[0]).c_str());
    const char* text = words.operands[1];
    // A text that `shown` would alter for display is refused, so what is stored can be printed
    // back unchanged.
    if (shown(text) != text)
        return usage_error("note", "the note %s is not one line of printable UTF-8", quoted(text).c_str());

    Catalog catalog;
    // Opened only after the words have been checked, so wrong usage never touches the catalogue.
    if (!open_catalog("note", option_value(options[0]), CatalogUse::write, catalog)) return EXIT_NO_CATALOG;
    std::string error;
    Noting noting = note_disk(catalog.position_block, label, text, error);
    close_catalog(catalog);
    std::string disk = label_word(label);
    switch (noting) {
    case Noting::noted: std::printf("noted %s\n", disk.c_str()); break;
    case Noting::not_catalogued:
        std::fprintf(stderr, "dskutil note: no disk labelled %s in the catalogue\n", disk.c_str());
        break;
    case Noting::root_only:
        std::fprintf(stderr, "dskutil note: the disk %s is catalogued root only and has no note; dskutil add --update "
                             "of its image reads it whole\n", disk.c_str());
        break;
    case Noting::not_written:
        // `error` is filled by the SQL steps only; when the transaction could not begin or the
        // entries could not be read it is empty, and the colon is dropped with it.
        std::fprintf(stderr, "dskutil note: %s: the catalogue could not be written%s%s; it is unchanged\n", disk.c_str(),
                     error.empty() ? "" : ": ", shown(error.c_str()).c_str());
        break;
    }
    bool written = output_written("note");
    return noting == Noting::noted && written ? EXIT_DONE : EXIT_FAILED;
}
