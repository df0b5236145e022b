/*
 * Checks name resolution against real files in a scratch tree, through the field form, the plain
 * form, the bare search along a list and the by-reference calls. The fixture builds the tree and a
 * table of names that point into it, so expected results are composed from the scratch paths.
 * Tests that can pass a name source use the table. The by-reference calls take none, so their
 * tests put the root in the process environment and remove it at the end.
 */
#include "services/names/name_resolver.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "services/names/names_test_support.h"
#include "testkit/hook_capture.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::HookCapture;
using kvx::testkit::ScratchDir;
using kvx::testkit::TableNames;

class ResolverTest : public ::testing::Test {
 protected:
  ResolverTest() {
    dir.write("b/pauser.dat", "x");
    dir.write("both1/f", "x");
    dir.write("both2/f", "x");
    dir.write("txt/sub/texte.fr", "x");
    dir.write("tmp/present", "x");
    names.variables = {{"TMP", dir.path("tmp")}, {"H", dir.root()}};
    // Directory "a" is never created, so a search along CFG must miss once before it reaches "b".
    // The slash after "b" checks that joining adds no second separator. EMPTY holds only
    // separators and blanks, which gives a list without entries.
    names.paths = {{"CFG", dir.path("a") + ";" + dir.path("b") + "/"},
                   {"BOTH", dir.path("both1") + ", " + dir.path("both2")},
                   {"TXT", "txt"},
                   {"EMPTY", " ;, "}};
  }
  ScratchDir dir;
  TableNames names;
  HookCapture hooks;
};

TEST_F(ResolverTest, SplitsAtTheLastComponentWithAQuestionMark) {
  struct Case {
    const char* comment;
    std::string pattern;
    std::string expected;
    kvx::Status status;
  };
  // For "$H/?TXT/sub/texte.fr" the last component with '?' is ?TXT, so the list is "$H/?TXT",
  // which expands to the root's "txt", and "sub/texte.fr" is searched there. An undefined list
  // keeps -43, while an undefined name in a plain pattern ends as -21 once the replacement is
  // found missing.
  const Case cases[] = {
      {"found in the second directory", "?CFG/pauser.dat", dir.path("b/pauser.dat"), 0},
      {"found nowhere: the first directory", "?CFG/none.dat", dir.path("a/none.dat"), -21},
      {"found in both: the first wins", "?BOTH/f", dir.path("both1/f"), 0},
      {"list before the ?-component, directories after it", "$H/?TXT/sub/texte.fr",
       dir.path("txt/sub/texte.fr"), 0},
      {"backslashes split as well", "?CFG\\pauser.dat", dir.path("b/pauser.dat"), 0},
      {"empty list keeps the expanded name", "?EMPTY/$H/x", dir.root() + "/x", -21},
      {"no '?': expanded and tested", "$TMP/present", dir.path("tmp/present"), 0},
      {"no '?', missing file", "$TMP/x", dir.path("tmp/x"), -21},
      {"'?' in the last component: expanded only", "?CFG",
       dir.path("a") + ";" + dir.path("b") + "/", -21},
      {"undefined list passes -43 on, name expanded", "?NOPE/$TMP//y", dir.path("tmp/y"), -43},
      {"undefined variable, replacement missing", "$NOPE/x", "Undefined_NOPE/x", -21},
      {"missing bracket", "?(CFG/x", "x", -31},
  };
  for (const Case& c : cases) {
    std::string out;
    kvx::Status status = kvx::resolve_name_field(c.pattern, out, 383, names);
    EXPECT_EQ(status, c.status) << c.comment << ": " << c.pattern << " -> " << out;
    EXPECT_EQ(out, c.expected) << c.comment << ": " << c.pattern;
  }
}

TEST_F(ResolverTest, PlainFormStatuses) {
  std::string out;
  EXPECT_EQ(kvx::resolve_name("?CFG", out, 384, names), kvx::KF_UNRESOLVED);
  // The '?' counts anywhere in the last component, not just at its start.
  EXPECT_EQ(kvx::resolve_name("a?b", out, 384, names), kvx::KF_UNRESOLVED);
  EXPECT_EQ(kvx::resolve_name("?CFG/pauser.dat", out, 384, names), kvx::KF_OK);
  EXPECT_EQ(out, dir.path("b/pauser.dat"));
  // An undefined name whose replacement does not exist: the plain form keeps -43.
  EXPECT_EQ(kvx::resolve_name("$NOPE/x", out, 384, names), kvx::KF_UNDEFINED);
  // The buffer would hold 383 characters, so it is the pattern limit of 381 that refuses 382.
  // Below, the 400-character field likewise leaves the field form's limit of 383 as the only
  // bound: 384 is refused, while 383 gets as far as the file test.
  EXPECT_EQ(kvx::resolve_name(std::string(382, 'a'), out, 384, names), kvx::KF_TOOLONG);
  EXPECT_EQ(kvx::resolve_name_field(std::string(384, 'a'), out, 400, names), kvx::KF_TOOLONG);
  EXPECT_EQ(kvx::resolve_name_field(std::string(383, 'a'), out, 400, names), kvx::KF_NOFILE);
}

TEST_F(ResolverTest, CandidatesMustFitTheField) {
  std::string out;
  const std::string found = dir.path("b/pauser.dat");
  // An exact fit is accepted, since the field form needs no spare character for a terminator.
  EXPECT_EQ(kvx::resolve_name_field("?CFG/pauser.dat", out, found.size(), names), kvx::KF_OK);
  // One character less: the first candidate already does not fit (it is one shorter, "a"
  // against "b/"... both entries give names of the same length).
  EXPECT_EQ(kvx::resolve_name_field("?CFG/pauser.dat", out, found.size() - 1, names),
            kvx::KF_SMALL);
  // The file name alone does not fit the output field.
  EXPECT_EQ(kvx::resolve_name_field("?CFG/pauser.dat", out, 5, names), kvx::KF_SMALL);
}

TEST_F(ResolverTest, SearchTraces) {
  kvx::set_verbose(0);
  std::string name = "pauser.dat";
  EXPECT_EQ(kvx::search_path("?CFG", name, 383, names), kvx::KF_OK);
  // The trace shows the list after expansion, with its separators and final slash as configured.
  EXPECT_TRUE(
      hooks.has("T:SEARCHING for 'pauser.dat' in '" + dir.path("a") + ";" + dir.path("b") + "/'"));
  EXPECT_TRUE(hooks.has("T:  -'" + dir.path("a/pauser.dat") + "' -> Not found"));
  EXPECT_TRUE(hooks.has("T:  -'" + dir.path("b/pauser.dat") + "' -> Exists"));
  // One character more than kSearchListMax (384).
  EXPECT_EQ(kvx::search_path(std::string(385, 'a'), name, 383, names), kvx::KF_TOOLONG);
}

TEST_F(ResolverTest, ByReferenceOutputIsBlankPadded) {
  ::setenv("KVXTEST_D", dir.root().c_str(), 1);
  std::array<char, 200> out;
  // The filler would show up in the comparison below if part of the field were left unwritten.
  out.fill('#');
  int status = 1;
  // Blanks at the end of the pattern are not part of the name, and "//" and "/./" each reduce to
  // one separator.
  kvx::resolve_name_f("$KVXTEST_D//tmp/./present    ", out, status);
  EXPECT_EQ(status, 0);
  std::string expected = dir.path("tmp/present");
  expected.resize(out.size(), ' ');
  EXPECT_EQ(std::string(out.data(), out.size()), expected);
  ::unsetenv("KVXTEST_D");
}

// The steps share one handle and depend on their order: two names match, the first is read, the
// second is used up by the short field, and the third call meets the end.
TEST_F(ResolverTest, ListingsByReference) {
  ::setenv("KVXTEST_D", dir.root().c_str(), 1);
  kvx::DirListingPtr handle;
  int status = 1;
  kvx::dirlist_open_f(handle, "$KVXTEST_D/both*", status);
  ASSERT_EQ(status, 0);
  int count = 0;
  kvx::dirlist_count_f(handle, count, status);
  EXPECT_EQ(count, 2);
  std::array<char, 200> name;
  kvx::dirlist_next_f(handle, name, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(std::string(name.data(), dir.path("both1").size()), dir.path("both1"));
  std::array<char, 5> tiny;
  kvx::dirlist_next_f(handle, tiny, status);  // too long for the field: blank, moves on
  EXPECT_EQ(status, kvx::KF_SMALL);
  EXPECT_EQ(std::string(tiny.data(), tiny.size()), "     ");
  kvx::dirlist_next_f(handle, name, status);  // the end frees the listing
  EXPECT_EQ(status, kvx::KF_NOTOPEN);
  EXPECT_EQ(handle, nullptr);
  kvx::dirlist_count_f(handle, count, status);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(status, kvx::KF_NOTOPEN);
  // The listing was already freed at its end, so closing it reports KF_NOTOPEN.
  kvx::dirlist_close_f(handle, status);
  EXPECT_EQ(status, kvx::KF_NOTOPEN);

  kvx::file_exists_f("$KVXTEST_D\\tmp\\present", status);
  EXPECT_EQ(status, 0);
  kvx::file_exists_f("$KVXTEST_D/tmp/absent", status);
  EXPECT_EQ(status, kvx::KF_NOFILE);
  // The shortest name refused: the field of 128 takes at most 127 characters.
  kvx::file_exists_f(std::string(128, 'a'), status);
  EXPECT_EQ(status, kvx::KF_SMALL);
  ::unsetenv("KVXTEST_D");
}

}  // namespace
