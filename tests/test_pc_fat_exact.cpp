// Changes land on the entry their path names, or nowhere: on a damaged or crafted image
// a stored name may hold lower case beside its upper-case twin, or a backslash that
// makes it spell a path into a directory. DOS cannot tell such entries apart from the
// ones their paths also name, so every change refuses them (05h) and writes nothing,
// while listings still show what is stored.
#include <gtest/gtest.h>

#include <functional>

#include "pc/codepage.h"
#include "pc/fat/fat.h"
#include "tests/support/fat_image.h"

using namespace fat_image;
namespace fat = pc::fat;
namespace err = pc::fat::err;

namespace {

// Stores a new 11-byte name over the slot of an entry of the fixed root.
void rename_slot(const std::string& img, const std::string& from, const std::string& to) {
    const geometry g = geometry_of(img);
    const std::uint64_t at = slot_at(img, g.root_offset(), std::uint64_t{g.root_entries} * 32, from);
    patch(img, at, std::vector<std::uint8_t>(to.begin(), to.end()));
}

}  // namespace

TEST(FatExact, ChangesRefuseEntriesDosCannotNameExactly) {
    const fresh f(16);
    const std::string& img = f.img;
    put(img, "::X.TXT", "upper twin");
    put(img, "::Y.TXT", "lower twin");
    rename_slot(img, "Y       TXT", "x       TXT");  // x.TXT beside X.TXT
    put(img, "::L.TXT", "lower alone");
    rename_slot(img, "L       TXT", "l       TXT");
    mkdirs(img, "::A");
    put(img, "::A/B", "inner");
    put(img, "::AQB", "outer");
    rename_slot(img, "AQB        ", "A\\B        ");  // spells \A\B from the root
    put(img, "::K.TXT", "keep");
    put(img, "::CTRL.TXT", "control");
    rename_slot(img, "CTRL    TXT", "C\x01RL    TXT");  // a control byte
    put(img, "::PLUS.TXT", "plus");
    rename_slot(img, "PLUS    TXT", "P+US    TXT");  // a character 8.3 names never hold
    mkdirs(img, "::S");
    put(img, "::S/T", "inner");
    put(img, "::SQT", "slash");
    rename_slot(img, "SQT        ", "S/T        ");  // "/" spells a path as "\" does
    const std::uint64_t before = checksum(img);

    struct change {
        const char* what;
        std::function<int(fat::volume&)> run;
    };
    const change refused[] = {
        {"delete a twin", [](fat::volume& v) { return fat::remove(v, {}, "X.TXT"); }},
        {"attributes of a twin", [](fat::volume& v) { return fat::set_attr(v, {}, "X.TXT", fat::attr::hidden); }},
        {"rename a twin", [](fat::volume& v) { return fat::rename(v, {}, "X.TXT", {}, "W.TXT"); }},
        {"move a twin", [](fat::volume& v) { return fat::rename(v, {}, "X.TXT", {"A"}, "X.TXT"); }},
        {"delete lower case", [](fat::volume& v) { return fat::remove(v, {}, "L.TXT"); }},
        {"rename lower case", [](fat::volume& v) { return fat::rename(v, {}, "L.TXT", {}, "M.TXT"); }},
        {"delete a path the backslash spells", [](fat::volume& v) { return fat::remove(v, {"A"}, "B"); }},
        {"attributes there", [](fat::volume& v) { return fat::set_attr(v, {"A"}, "B", fat::attr::hidden); }},
        {"rename there", [](fat::volume& v) { return fat::rename(v, {"A"}, "B", {"A"}, "C"); }},
        {"move there", [](fat::volume& v) { return fat::rename(v, {}, "K.TXT", {"A"}, "B"); }},
        {"move beside a twin", [](fat::volume& v) { return fat::rename(v, {"A"}, "B", {}, "L.TXT"); }},
        {"delete a path the slash spells", [](fat::volume& v) { return fat::remove(v, {"S"}, "T"); }},
    };
    {
        opened o(img);
        for (const change& c : refused) {
            SCOPED_TRACE(c.what);
            EXPECT_EQ(c.run(o.v), err::access_denied);
        }
        // A name no DOS path can give (the DOS layer refuses it first) finds nothing.
        EXPECT_EQ(fat::remove(o.v, {}, "C\x01RL.TXT"), err::file_not_found);
        EXPECT_EQ(fat::remove(o.v, {}, "P+US.TXT"), err::file_not_found);
        // Listed as stored, as DOS lists what it finds.
        std::vector<fat::entry> root;
        ASSERT_EQ(fat::list(o.v, {}, root), 0);
        std::vector<std::string> names;
        for (const fat::entry& e : root) names.emplace_back(e.name);
        EXPECT_EQ(names, (std::vector<std::string>{"X.TXT", "x.TXT", "l.TXT", "A", "A\\B", "K.TXT",
                                                   "C\x01RL.TXT", "P+US.TXT", "S", "S/T"}));
    }
    EXPECT_EQ(checksum(img), before);

    // The entries DOS does name exactly still change.
    opened o(img);
    EXPECT_EQ(fat::rename(o.v, {}, "K.TXT", {"A"}, "K.TXT"), 0);
    EXPECT_EQ(fat::remove(o.v, {"A"}, "K.TXT"), 0);
    fat::close(o.v);
    EXPECT_EQ(mtype(img, "::A/B"), "inner");
    EXPECT_EQ(mdir_names(img, "::A"), (std::vector<std::string>{".", "..", "B"}));
}

TEST(FatExact, AStoredFirstByteOf05hFoldsAsE5h) {
    // A slot stores a name's first byte E5h as 05h. In 850, E4h (õ) folds to E5h (Õ), so
    // the two entries are one name to DOS and neither may change; 437 has no letter that
    // folds to E5h (σ), so there the same bytes are two names, each changed alone.
    struct row {
        int page;
        std::string name;  // the name changed
        int code;
        std::vector<std::string> left;  // what the root lists afterwards
    };
    const row rows[] = {
        {850, "\xE5" "CO.TXT", err::access_denied, {"\xE4" "CO.TXT", "\xE5" "CO.TXT"}},
        {437, "\xE4" "CO.TXT", 0, {"\xE5" "CO.TXT"}},
        {437, "\xE5" "CO.TXT", 0, {"\xE4" "CO.TXT"}},
    };
    std::string why;
    for (const row& r : rows) {
        SCOPED_TRACE(r.page);
        ASSERT_TRUE(pc::codepage::select(r.page, why)) << why;
        const fresh f(16);
        put(f.img, "::A.TXT", "small");
        put(f.img, "::B.TXT", "capital");
        rename_slot(f.img, "A       TXT", "\xE4" "CO     TXT");
        rename_slot(f.img, "B       TXT", "\x05" "CO     TXT");
        const std::uint64_t before = checksum(f.img);
        {
            opened o(f.img);
            EXPECT_EQ(fat::remove(o.v, {}, r.name), r.code);
            if (r.code) {
                EXPECT_EQ(fat::set_attr(o.v, {}, r.name, fat::attr::hidden), r.code);
            }
            std::vector<fat::entry> root;
            ASSERT_EQ(fat::list(o.v, {}, root), 0);
            std::vector<std::string> names;
            for (const fat::entry& e : root) names.emplace_back(e.name);
            EXPECT_EQ(names, r.left);
        }
        if (r.code) EXPECT_EQ(checksum(f.img), before);
        else expect_clean(f.img);
    }
    ASSERT_TRUE(pc::codepage::select(437, why)) << why;
}
