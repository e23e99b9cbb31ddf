/*
 * Pairs the items of two lists in four passes that share one Pairing. Each pass fills only places
 * the earlier ones left open, so their order affects the result: equal data, equal folded names,
 * cut names, then single leftovers. Directories are never paired by data. An item that no pass can
 * place keeps NO_PAIR.
 */
#include "platform/cd/joliet_pairs.h"

#include <map>
#include <string>
#include <utility>

namespace pc::cd {

namespace {

// The pass by cut names compares every leftover with every other: only for a few of them.
constexpr size_t MAX_CUT_NAME_LEFTOVERS = 256;

using DataKey = std::pair<uint32_t, uint64_t>;

// Needs at least one section; unique_files calls it for files only.
DataKey data_key(const Item& item) { return {item.sections.front().block, item.size}; }

// A primary name's characters: upper-case letters, digits, "_" and the dot.
std::string folded(const std::string& name) {
    std::string out;
    // "My File-1.txt" gives "MY_FILE_1.TXT". The work goes byte by byte, so a character stored in
    // two bytes outside ASCII becomes two underscores.
    for (char c : name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        bool kept = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        out += kept ? c : '_';
    }
    return out;
}

std::pair<std::string, std::string> split(const std::string& name) {
    // The last dot divides: "A.B.C" gives "A.B" and "C".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {name, std::string()};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// Whether the primary name is the folded Joliet name cut to fewer characters (base and extension).
bool cut_from(const std::string& primary, const std::string& joliet_folded) {
    auto [pb, pe] = split(primary);
    auto [jb, je] = split(joliet_folded);
    // "LONGFI.TXT" is cut from "LONGFILENAME.TXT". An empty extension matches any other, but an
    // empty base is refused because it would begin every name.
    return !pb.empty() && jb.compare(0, pb.size(), pb) == 0 && je.compare(0, pe.size(), pe) == 0;
}

struct Pairing {
    const std::vector<Item>& primary;
    const std::vector<Item>& joliet;
    std::vector<uint32_t> pairs;
    std::vector<bool> joliet_taken;

    void pair(size_t p, size_t j) {
        pairs[p] = static_cast<uint32_t>(j);
        joliet_taken[j] = true;
    }
    bool open(size_t p) const { return pairs[p] == NO_PAIR; }
    bool same_kind(size_t p, size_t j) const { return primary[p].directory() == joliet[j].directory(); }
};

// The files whose data no other file of their directory shares, by that data.
std::map<DataKey, size_t> unique_files(const std::vector<Item>& items) {
    std::map<DataKey, size_t> once;
    std::map<DataKey, size_t> count;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].directory()) continue;
        ++count[data_key(items[i])];
        // A repeated key overwrites the index, which does no harm: keys counted more than once are
        // dropped below.
        once[data_key(items[i])] = i;
    }
    for (auto& [key, n] : count)
        if (n > 1) once.erase(key);
    return once;
}

// A key stands for one file on each side, so no item is paired twice. joliet_taken goes untested,
// which holds only while this pass runs first.
void by_data(Pairing& p) {
    std::map<DataKey, size_t> joliet = unique_files(p.joliet);
    for (auto& [key, i] : unique_files(p.primary))
        if (auto found = joliet.find(key); found != joliet.end()) p.pair(i, found->second);
}

void by_name(Pairing& p) {
    std::multimap<std::string, size_t> joliet;
    for (size_t j = 0; j < p.joliet.size(); ++j)
        if (!p.joliet_taken[j]) joliet.emplace(folded(p.joliet[j].name), j);
    for (size_t i = 0; i < p.primary.size(); ++i) {
        if (!p.open(i)) continue;
        auto [first, last] = joliet.equal_range(folded(p.primary[i].name));
        for (auto it = first; it != last; ++it) {
            // Different Joliet names can fold alike, as "a b" and "a_b" both give "A_B". The first
            // free one of the same kind, in list order, is taken.
            if (p.joliet_taken[it->second] || !p.same_kind(i, it->second)) continue;
            p.pair(i, it->second);
            break;
        }
    }
}

std::vector<size_t> leftovers(const std::vector<bool>& done, size_t count) {
    std::vector<size_t> out;
    for (size_t i = 0; i < count; ++i)
        if (!done[i]) out.push_back(i);
    return out;
}

void by_cut_name(Pairing& p) {
    std::vector<bool> primary_done(p.primary.size());
    for (size_t i = 0; i < p.primary.size(); ++i) primary_done[i] = !p.open(i);
    std::vector<size_t> left_p = leftovers(primary_done, p.primary.size());
    std::vector<size_t> left_j = leftovers(p.joliet_taken, p.joliet.size());
    // This bounds the pass to 256 by 256, or 65536, comparisons. A longer list on either side
    // skips it, and the last pass still runs.
    if (left_p.size() > MAX_CUT_NAME_LEFTOVERS || left_j.size() > MAX_CUT_NAME_LEFTOVERS) return;
    for (size_t i : left_p) {
        size_t found = NO_PAIR, candidates = 0;
        for (size_t j : left_j) {
            if (p.joliet_taken[j] || !p.same_kind(i, j) || !cut_from(folded(p.primary[i].name), folded(p.joliet[j].name))) continue;
            found = j;
            ++candidates;
        }
        // Two candidates leave the item open, as "LONGFI.TXT" fits both "LongFile1.txt" and
        // "LongFile2.txt". A pair made here takes its Joliet item away from later primary items.
        if (candidates == 1) p.pair(i, found);
    }
}

void last_of_each_kind(Pairing& p) {
    for (bool directory : {false, true}) {
        size_t left_p = 0, left_j = 0, one_p = 0, one_j = 0;
        for (size_t i = 0; i < p.primary.size(); ++i)
            if (p.open(i) && p.primary[i].directory() == directory) ++left_p, one_p = i;
        for (size_t j = 0; j < p.joliet.size(); ++j)
            if (!p.joliet_taken[j] && p.joliet[j].directory() == directory) ++left_j, one_j = j;
        // The indexes are the last ones counted, so they identify the leftover only when each
        // count is 1. Neither names nor data are compared.
        if (left_p == 1 && left_j == 1) p.pair(one_p, one_j);
    }
}

}  // namespace

std::vector<uint32_t> pair_joliet(const std::vector<Item>& primary, const std::vector<Item>& joliet) {
    Pairing p{primary, joliet, std::vector<uint32_t>(primary.size(), NO_PAIR), std::vector<bool>(joliet.size())};
    by_data(p);
    by_name(p);
    by_cut_name(p);
    last_of_each_kind(p);
    return p.pairs;
}

}  // namespace pc::cd
