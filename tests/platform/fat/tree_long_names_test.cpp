// Long names gathered from hand-made slots: a whole sequence in UTF-8 (surrogate pairs joined, a
// lone half replaced), and each way a sequence goes wrong leaving the entry its 8.3 name alone.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/fat/dos_names.h"
#include "platform/fat/tree_long_names.h"

namespace {

using namespace pc;
using namespace pc::fat;
using Slot = std::vector<uint8_t>;

// `name11` is the name as stored on disk: eleven characters, padded with spaces and without a dot.
// Fewer would make the copy read past the string.
Slot short_entry(const char* name11) {
    Slot e(ENTRY_SIZE, 0);
    std::memcpy(e.data(), name11, NAME_LENGTH);
    put(e.data(), dir_entry::ATTRIBUTE, ATTR_ARCHIVE);
    return e;
}

// The slots of `name` for `entry`, in directory order (the last part first).
std::vector<Slot> slots_of(const std::u16string& name, const Slot& entry) {
    std::u16string text = name;
    // The terminator is added only when the name leaves room in its last slot, and 0xFFFF fills
    // what remains. The 21 characters of "A long file name.text" get one zero and four fillers,
    // making 26, which is two slots; a name of exactly 13 gets neither.
    if (text.size() % long_name::SLOT_CHARACTERS) text += u'\0';
    while (text.size() % long_name::SLOT_CHARACTERS) text += u'\xFFFF';
    uint32_t count = static_cast<uint32_t>(text.size() / long_name::SLOT_CHARACTERS);
    std::vector<Slot> slots;
    // Counts down because the directory holds the highest-numbered slot first. Three slots come
    // out as 3 with the LAST_SLOT flag, then 2, then 1, and the short entry would follow them.
    for (uint32_t n = count; n >= 1; --n) {
        Slot s(ENTRY_SIZE, 0);
        put(s.data(), long_name::ORDER, n | (n == count ? long_name::LAST_SLOT : 0));
        put(s.data(), long_name::ATTRIBUTE, ATTR_LONG_NAME);
        put(s.data(), long_name::CHECKSUM, short_name_checksum(entry.data()));
        // Slot n holds the n-th run of characters, so slot 1 has the start of the name although it
        // is written last.
        const char16_t* part = text.data() + (n - 1) * long_name::SLOT_CHARACTERS;
        // `i` runs on across the three fields, since a slot's characters are not stored in one
        // contiguous block. Each character takes two bytes, hence the halved field size.
        uint32_t i = 0;
        for (Field piece : {long_name::NAME_1, long_name::NAME_2, long_name::NAME_3})
            for (uint32_t k = 0; k < piece.size / 2; ++k) put16(at(s.data(), piece) + 2 * k, part[i++]);
        slots.push_back(s);
    }
    return slots;
}

std::string gathered(const std::vector<Slot>& slots, const Slot& entry) {
    LongNameSlots state{};
    for (const Slot& s : slots) take_long_name_slot(state, s.data());
    return long_name_of(state, entry.data());
}

TEST(TreeLongNames, WholeSequencesInUtf8) {
    Slot entry = short_entry("ALONGF~1TEX");
    struct Case {
        std::u16string name;
        std::string utf8;
    } cases[] = {
        {u"A long file name.text", "A long file name.text"},
        {u"exactly13char", "exactly13char"},  // no terminator: the slot is full
        {u"Ünïcode naïve", "\xC3\x9Cn\xC3\xAF" "code na\xC3\xAF" "ve"},
        {u"\u20AC \U0001F600", "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {std::u16string(u"lone ") + char16_t(0xD800) + u"x", "lone \xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) EXPECT_EQ(gathered(slots_of(c.name, entry), entry), c.utf8);
}

TEST(TreeLongNames, BrokenSequencesAreIgnored) {
    Slot entry = short_entry("ALONGF~1TEX");
    std::vector<Slot> good = slots_of(u"A long file name that takes three slots", entry);
    // The name is 39 characters, exactly three full slots. The cases below rely on this order:
    // s[0] is slot 3 with the LAST_SLOT flag, s[1] is slot 2 and s[2] is slot 1.
    ASSERT_EQ(good.size(), 3u);
    struct Case {
        const char* what;
        std::function<void(std::vector<Slot>&)> spoil;
    } cases[] = {
        {"another name's checksum", [](auto& s) { for (Slot& x : s) x[long_name::CHECKSUM.offset] ^= 1; }},
        {"a slot missing", [](auto& s) { s.erase(s.begin() + 1); }},
        {"the last slot missing", [](auto& s) { s.erase(s.begin()); }},
        {"slots out of order", [](auto& s) { std::swap(s[1], s[2]); }},
        {"a slot numbered beyond 20", [](auto& s) { s[0][0] = long_name::LAST_SLOT | 21; }},
        {"a slot of another type", [](auto& s) { s[2][long_name::TYPE.offset] = 1; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one kind of damage is never hidden by the one before
        // it.
        std::vector<Slot> slots = good;
        c.spoil(slots);
        EXPECT_EQ(gathered(slots, entry), "") << c.what;
    }
    // An orphaned sequence before a whole one: the whole one wins; and nothing carries past an entry.
    std::vector<Slot> orphan = slots_of(u"orphan", short_entry("OTHER   TXT"));
    // The orphan is a single slot that is complete in itself but carries another entry's checksum.
    // The flagged slot that opens the good sequence must make the collector start again.
    std::vector<Slot> both = orphan;
    both.insert(both.end(), good.begin(), good.end());
    EXPECT_EQ(gathered(both, entry), "A long file name that takes three slots");
    LongNameSlots state{};
    for (const Slot& s : good) take_long_name_slot(state, s.data());
    // The sequence is whole and its checksum matches `entry`, so this call alone accounts for the
    // empty name expected below.
    drop_long_name(state);  // a deleted entry between
    EXPECT_EQ(long_name_of(state, entry.data()), "");
}

}  // namespace
