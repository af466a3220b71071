// The naming of a directory's host names (update_names) against the rules kept as
// plainly as they can be: a map from host name to DOS name, every name converted,
// folded and checked the long way, every alias found by trying N from 1. Small and
// big directories (the table searched through and indexed), ASCII and other names,
// clashes once folded, names like aliases, many names of one stem and many stems, and
// listings that drop and add names, in code pages that fold differently.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pc/codepage.h"
#include "pc/drive/tree/alias.h"
#include "pc/drive/tree/names.h"
#include "pc/name83.h"

using namespace pc::drive::detail;

namespace {

using listing = std::vector<std::string>;

struct model {
    std::map<std::string, std::string> dos_of;

    listing update(const listing& hosts) {
        const std::set<std::string> listed(hosts.begin(), hosts.end());
        for (auto it = dos_of.begin(); it != dos_of.end();) it = listed.count(it->first) ? std::next(it) : dos_of.erase(it);
        std::set<std::string> taken;
        for (const auto& [host, dos] : dos_of) taken.insert(dos);
        // A std::set of std::string runs in byte order, as unsigned bytes.
        std::vector<std::string> need;
        for (const std::string& host : listed) {
            if (dos_of.count(host)) continue;
            const std::string itself = pc::name83::upper(pc::codepage::from_utf8(host));
            if (pc::name83::is_canonical(itself) && taken.insert(itself).second)
                dos_of[host] = itself;
            else
                need.push_back(host);
        }
        for (const std::string& host : need) {
            const alias_stem stem = stem_of(pc::codepage::from_utf8(host));
            char buf[12];
            for (std::uint32_t n = 1;; ++n) {
                const std::size_t len = alias_name(stem, n, buf);
                if (!len) break;
                if (taken.insert(std::string(buf, len)).second) {
                    dos_of[host] = std::string(buf, len);
                    break;
                }
            }
        }
        listing out;
        for (const std::string& host : hosts) out.push_back(dos_of.count(host) ? dos_of[host] : "");
        return out;
    }
};

std::string numbered(const char* format, int n) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, n);
    return buf;
}

// A directory of hundreds: one stem shared by many (~1 to ~N, past ~9), stems of their
// own, 8.3 names in either case, some clashing once folded, some named like the
// aliases the others want, a few not ASCII, some alike far into the name.
listing big() {
    listing l;
    for (int i = 0; i < 120; ++i) l.push_back(numbered("file with long name %d.dat", i));
    for (int i = 0; i < 60; ++i) l.push_back(numbered("stem%d of its own.text", i));
    for (int i = 0; i < 60; ++i) l.push_back(numbered(i % 2 ? "F%05d.TXT" : "f%05d.txt", i / 2));
    for (int i = 1; i < 30; i += 3) l.push_back(numbered("FILEWI~%d.DAT", i));
    for (int i = 0; i < 20; ++i) l.push_back(numbered("caf\xc3\xa9 %d.doc", i));
    for (int i = 0; i < 20; ++i) l.push_back(numbered("\xc3\xa9t\xc3\xa9%d.c", i));
    // Alike for more than the 32 bytes the byte order looks at first.
    for (int i = 0; i < 15; ++i) l.push_back(numbered("a very long common prefix of the names %d.txt", 14 - i));
    return l;
}

// big() with every third name gone, new ones of the same stems, in another order.
listing big_changed() {
    listing l, all = big();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i % 3) l.push_back(all[i]);
    for (int i = 200; i < 230; ++i) l.push_back(numbered("file with long name %d.dat", i));
    for (int i = 60; i < 70; ++i) l.push_back(numbered("F%05d.TXT", i));
    return listing(l.rbegin(), l.rend());
}

const listing small_mixed = {
    "readme.txt", "README.TXT", "ReadMe.txt", "BUDGET11.WK1", "budget11.wk1", "Meeting notes 42.xlsx",
    "Meeting notes 43.xlsx", "x+y=z[1].c", ".profile", ".config.old", "foo.", "a.b.c", "ABCDEFGH.TXT",
    "ABCDEFGHI.TXT", "abcdefgh.txtx", "caf\xc3\xa9.txt", "CAF\xc3\x89.TXT", "\xe6\x97\xa5\xe6\x9c\xac.txt",
    "bad\xff.txt", "LONGNA~1.TXT", "longname.text", "longname.texts", "~1", "a b", "  .txt", "X", "x.Y",
    "\xd0\xb4\xd0\xb0.txt", "\xce\xb1.txt", "stra\xc3\x9f" "e",
};

}  // namespace

TEST(DriveNaming, UpdateNamesFollowsThePlainRules) {
    struct {
        const char* what;
        std::vector<listing> listings;
    } cases[] = {
        {"small", {small_mixed}},
        {"small, then changed", {small_mixed, listing(small_mixed.begin() + 2, small_mixed.end()), small_mixed}},
        {"big", {big()}},
        {"big, then changed and back", {big(), big_changed(), big()}},
        {"small growing big", {small_mixed, big(), big_changed()}},
    };
    for (int page : {437, 850, 866}) {
        std::string err;
        ASSERT_TRUE(pc::codepage::select(page, err)) << err;
        for (const auto& c : cases) {
            dir_names table;
            model plain;
            for (std::size_t step = 0; step < c.listings.size(); ++step) {
                SCOPED_TRACE(std::string(c.what) + ", page " + std::to_string(page) + ", listing " +
                             std::to_string(step));
                const listing& hosts = c.listings[step];
                const std::vector<std::string_view> views(hosts.begin(), hosts.end());
                std::vector<std::string_view> dos;
                update_names(table, views, dos);
                const listing want = plain.update(hosts);
                ASSERT_EQ(dos.size(), hosts.size());
                std::size_t named = 0;
                for (std::size_t i = 0; i < hosts.size(); ++i) {
                    EXPECT_EQ(dos[i], want[i]) << "host name \"" << hosts[i] << "\"";
                    if (want[i].empty()) continue;
                    ++named;
                    // The record gives the host name back, also one kept as case bits.
                    dir_names::named* n = table.find_dos(want[i]);
                    ASSERT_NE(n, nullptr) << want[i];
                    EXPECT_EQ(table.host_of(*n), hosts[i]);
                    EXPECT_EQ(table.find_host(hosts[i]), n);
                }
                EXPECT_EQ(table.size(), named);
            }
        }
    }
    std::string err;
    ASSERT_TRUE(pc::codepage::select(437, err)) << err;
}
