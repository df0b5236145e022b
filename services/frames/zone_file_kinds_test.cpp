/*
 * Checks how a numbered file kind becomes a file name and how view and axis-system records are
 * stored as text. A kind selects a key and a default pattern, a loaded names list may override the
 * pattern under that key, and the '*' and the variables in it are replaced to give the name. The
 * fixture points KVXZONE into a scratch directory, so expected names are built from zone(). The
 * record tests go from exact bytes through a round trip to hand-written and damaged text, with
 * sample_view() as their shared input.
 */
#include "services/frames/zone_file_kinds.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "services/names/environment.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::ScratchDir;

class FileKindsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KVXZONE", (dir_.root() + "/zone").c_str(), 1);
    ::setenv("KVXDATA", "data", 1);
    // Keep the reset after both setenv calls: the names expanded in the tests must come from this
    // fixture's scratch directory.
    kvx::reset_environment_for_tests();
  }
  void TearDown() override {
    ::unsetenv("KVXZONE");
    ::unsetenv("KVXDATA");
    kvx::reset_environment_for_tests();
  }
  std::string zone() const { return dir_.root() + "/zone"; }

  // gtest builds a new fixture object for each test, so files written here are not shared between
  // tests.
  ScratchDir dir_;
};

TEST_F(FileKindsTest, NamesFromThePatterns) {
  struct Case {
    int kind;
    const char* base;
    std::string want;  // after the zone directory
  };
  const Case cases[] = {
      {1016, "outil12", "/outil12.mul"},   // tool view
      {1022, "anything", "/transfo.dat"},  // no '*': the base name is not used
      {1022, "", "/transfo.dat"},          //
      {101, "top", "/data/top.trn"},       // two variables
      {1016, "", "/*.mul"},                // empty base name: the pattern itself
      {1026, "a/b", "/a/b.hld"},           // the base name may hold directories
  };
  for (const Case& c : cases) {
    // Starting from junk shows that the name replaces the old text and is not appended to it.
    std::string out = "junk";
    EXPECT_EQ(kvx::file_kind_name(out, c.kind, c.base, 128), kvx::KF_OK) << c.kind;
    EXPECT_EQ(out, zone() + c.want) << c.kind << " " << c.base;
  }
  std::string out = "junk";
  EXPECT_EQ(kvx::file_kind_name(out, 105, "frame", 128), kvx::KF_OK);
  EXPECT_EQ(out, "data/frame.ref");
}

// KF_OK alone does not prove that a name was made: a caller has to test for an empty name as well.
TEST_F(FileKindsTest, UnknownKindGivesAnEmptyNameAndSuccess) {
  std::string out = "junk";
  EXPECT_EQ(kvx::file_kind_name(out, 1027, "x", 128), kvx::KF_OK);
  EXPECT_EQ(out, "");
  EXPECT_EQ(kvx::file_kind_pattern(7), "");
  EXPECT_EQ(kvx::file_kind_key(7), "");
  EXPECT_EQ(kvx::file_kind_extension(7), "");
}

// The width is compared with the pattern as written, before $KVXZONE is expanded. A 14-character
// pattern is already refused at width 14, so it must be shorter than the width.
TEST_F(FileKindsTest, NamesTooLongForTheField) {
  // "$KVXZONE/*.mul" has 14 characters.
  std::string out = "keep";
  EXPECT_EQ(kvx::file_kind_name(out, 1016, "t", 14), kvx::KF_TOOLONG);
  EXPECT_EQ(out, "keep");  // the pattern does not fit: untouched
  // This failure comes after out has been changed, so a caller must not use its text unless the
  // status is KF_OK.
  EXPECT_EQ(kvx::file_kind_name(out, 1016, "abcdefg", 20), kvx::KF_TOOLONG);
  EXPECT_EQ(out, "abcdefg");  // 7 + 14 > 20: the base name is left in out
}

// Every kind of the work zone with its key and default pattern; the numbers around them are not
// kinds.
TEST_F(FileKindsTest, EveryKindKeyAndDefaultPattern) {
  struct Row {
    int kind;
    const char* key;
    const char* pattern;
  };
  // The kinds form two ranges, 101 to 106 and 1010 to 1026. The rows with empty texts include the
  // numbers just outside them (100, 107, 1009, 1027), so a kind added at either end must replace
  // its empty row.
  const Row rows[] = {
      {101, "VIEW", "$KVXZONE/$KVXDATA/*.trn"},
      {102, "POINTS", "$KVXZONE/$KVXDATA/*.pnt"},
      {103, "CURVES", "$KVXZONE/$KVXDATA/*.crv"},
      {104, "LIMITS", "$KVXZONE/$KVXDATA/*.ccv"},
      {105, "AXIS_SYSTEM", "$KVXDATA/*.ref"},
      {106, "LEVELS", "$KVXZONE/$KVXDATA/*.lev"},
      {1010, "TOOLPATH", "$KVXZONE/*.res"},
      {1011, "EDITED_TOOLPATH", "$KVXZONE/*.edt"},
      {1012, "TOOL_PARAMETERS", "$KVXZONE/*.par"},
      {1013, "TOOL_LIMITS_NAME", "$KVXZONE/*.nom"},
      {1014, "TOOL_Z_MAX", "$KVXZONE/*.zma"},
      {1015, "TOOL_LIMITS", "$KVXZONE/*.lim"},
      {1016, "TOOL_VIEW", "$KVXZONE/*.mul"},
      {1017, "TOOL_DRILL_POINTS", "$KVXZONE/*.per"},
      {1018, "TOOL_LEVELS", "$KVXZONE/*.niv"},
      {1019, "TOOL_MACHINED_CURVE", "$KVXZONE/*.cur"},
      {1020, "PART", "$KVXZONE/basepart.bas"},
      {1021, "SURFACES", "$KVXZONE/baseface.bas"},
      {1022, "KARVEX_AXIS_SYSTEM", "$KVXZONE/transfo.dat"},
      {1023, "RESTMAT_CONTOUR", "$KVXZONE/restlim.res"},
      {1024, "RESTMAT_GRID", "$KVXZONE/restmat.res"},
      {1025, "STOCK", "$KVXZONE/stock.res"},
      {1026, "HOLDER", "$KVXZONE/*.hld"},
      {-101, "", ""},
      {0, "", ""},
      {100, "", ""},
      {107, "", ""},
      {1009, "", ""},
      {1027, "", ""},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(kvx::file_kind_key(r.kind), r.key) << r.kind;
    EXPECT_EQ(kvx::file_kind_pattern(r.kind), r.pattern) << r.kind;
  }
}

// The extension is taken from the pattern and comes without its dot, so kinds with a fixed file
// name, such as 1020, have one too.
TEST_F(FileKindsTest, ExtensionsAndKeys) {
  EXPECT_EQ(kvx::file_kind_extension(1016), "mul");
  EXPECT_EQ(kvx::file_kind_extension(1020), "bas");
  EXPECT_EQ(kvx::file_kind_extension(1022), "dat");
  EXPECT_EQ(kvx::file_kind_key(1022), "KARVEX_AXIS_SYSTEM");
  EXPECT_EQ(kvx::file_kind_pattern(1022), "$KVXZONE/transfo.dat");
}

TEST_F(FileKindsTest, FileNamesListOverridesAPattern) {
  // Entries are matched by the kind's key: TOOL_VIEW is kind 1016 and STOCK is kind 1025.
  dir_.write("cfg/names.cfg", "[Karvex files names]\nTOOL_VIEW = $KVXZONE/views/*.vue\nSTOCK =\n");
  ASSERT_EQ(kvx::load_names_file("names.cfg", dir_.path("cfg")), 0);
  EXPECT_EQ(kvx::file_kind_pattern(1016), "$KVXZONE/views/*.vue");
  EXPECT_EQ(kvx::file_kind_extension(1016), "vue");
  EXPECT_EQ(kvx::file_kind_pattern(1025), "$KVXZONE/stock.res");  // an empty value is no override
  std::string out;
  EXPECT_EQ(kvx::file_kind_name(out, 1016, "outil3", 128), kvx::KF_OK);
  EXPECT_EQ(out, zone() + "/views/outil3.vue");
  // An override lasts only while the list is loaded; releasing it brings the default pattern back.
  kvx::release_file_names();
  EXPECT_EQ(kvx::file_kind_pattern(1016), "$KVXZONE/*.mul");
}

// A view of a translation by (10, -2.5, 0.0625) with its inverse, and a box.
kvx::ViewRecord sample_view() {
  // Matrices are stored by columns, so the translation sits in elements 12 to 14.
  kvx::ViewRecord v;
  v.m = kvx::identity_matrix();
  v.minv = kvx::identity_matrix();
  v.m[12] = 10.0f, v.m[13] = -2.5f, v.m[14] = 0.0625f;
  v.minv[12] = -10.0f, v.minv[13] = 2.5f, v.minv[14] = -0.0625f;
  // Three pairs of minimum and maximum. The fifth value has seven decimals, so writing it must
  // round: -0.1234565 becomes -0.123457.
  v.box = {-1.0f, 1.0f, 0.0f, 200.0f, -0.1234565f, 3.0f};
  return v;
}

TEST_F(FileKindsTest, ViewFileBytes) {
  const std::string file = dir_.path("v.trn");
  ASSERT_EQ(kvx::write_view(file, sample_view()), kvx::KF_OK);
  // Each M line holds M[i], M[i+4], M[i+8], M[i+12]; "%f" with six decimals.
  const std::string want =
      "  1\r\n"
      "  1.000000  0.000000  0.000000  10.000000\r\n"
      "  0.000000  1.000000  0.000000  -2.500000\r\n"
      "  0.000000  0.000000  1.000000  0.062500\r\n"
      "  0.000000  0.000000  0.000000  1.000000\r\n"
      "  1.000000  0.000000  0.000000  -10.000000\r\n"
      "  0.000000  1.000000  0.000000  2.500000\r\n"
      "  0.000000  0.000000  1.000000  -0.062500\r\n"
      "  0.000000  0.000000  0.000000  1.000000\r\n"
      "  -1.000000  1.000000\r\n"
      "  0.000000  200.000000\r\n"
      "  -0.123457  3.000000\r\n";
  EXPECT_EQ(dir_.read("v.trn"), want);

  kvx::AxisSystemRecord axes{kvx::identity_matrix(), kvx::identity_matrix()};
  ASSERT_EQ(kvx::write_axis_system(dir_.path("a.ref"), axes), kvx::KF_OK);
  const std::string id_lines =
      "  1.000000  0.000000  0.000000  0.000000\r\n"
      "  0.000000  1.000000  0.000000  0.000000\r\n"
      "  0.000000  0.000000  1.000000  0.000000\r\n"
      "  0.000000  0.000000  0.000000  1.000000\r\n";
  // An axis-system file starts with 0 where a view has 1, and it ends after the two matrices, with
  // no box lines.
  EXPECT_EQ(dir_.read("a.ref"), "  0\r\n" + id_lines + id_lines);
}

TEST_F(FileKindsTest, ViewWrittenAndReadBack) {
  const kvx::ViewRecord v = sample_view();
  // Puts zone/data in place first, because write_view gives KF_WRITE when the directory is
  // missing.
  dir_.write("zone/data/other", "");
  ASSERT_EQ(kvx::write_view_named("top", v), kvx::KF_OK);
  EXPECT_TRUE(dir_.exists("zone/data/top.trn"));
  kvx::ViewRecord back;
  ASSERT_EQ(kvx::read_view_named("top", back), kvx::KF_OK);
  // Six decimals can lose half a millionth: box[4] goes out as -0.1234565 and comes back as
  // -0.123457, which the tolerance has to allow.
  for (int k = 0; k < 16; ++k) {
    EXPECT_NEAR(back.m[k], v.m[k], 1e-6);
    EXPECT_NEAR(back.minv[k], v.minv[k], 1e-6);
  }
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(back.box[k], v.box[k], 1e-6);
}

TEST_F(FileKindsTest, ViewFromFixtureText) {
  // LF and CR LF mixed, tabs, a sign, an exponent, a trailing comment after the numbers, and a
  // line far longer than 127 characters (its numbers must not spill into the next line).
  const std::string pad(300, ' ');
  // The padded line has 1205 characters and its first number follows 300 blanks, so a reader that
  // cut lines at 127 would find no number in the first piece.
  dir_.write("f.trn",
             "1 whatever\n"
             "0 -1 0 5\r\n"
             "1\t0 0 +6.5\n"
             "0 0 1 7e-1 comment\n"
             "0 0 0 1\n"
             "0 1 0 -6.5\n" +
                 pad + "-1" + pad + "0" + pad + "0" + pad + "5\n" +
                 "0 0 1 -0.7\n"
                 "0 0 0 1\n"
                 "-5 5\n"
                 "-6 6\r\n"
                 "0 12");  // last line without a line end
  kvx::ViewRecord v;
  ASSERT_EQ(kvx::read_view(dir_.path("f.trn"), v), kvx::KF_OK);
  // The first matrix line, 0 -1 0 5, fills m[0], m[4], m[8] and m[12].
  const kvx::Matrix4 m = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6.5f, 0.7f, 1};
  const kvx::Matrix4 minv = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -6.5f, 5, -0.7f, 1};
  EXPECT_EQ(v.m, m);
  EXPECT_EQ(v.minv, minv);
  EXPECT_EQ(v.box, (kvx::Box6{-5, 5, -6, 6, 0, 12}));

  // The same text also reads as an axis system: a first line of 1 is accepted there and the box
  // lines are ignored.
  kvx::AxisSystemRecord a;
  ASSERT_EQ(kvx::read_axis_system(dir_.path("f.trn"), a), kvx::KF_OK);
  EXPECT_EQ(a.m, m);
  EXPECT_EQ(a.minv, minv);
}

TEST_F(FileKindsTest, BadViewFilesLeaveTheRecordAlone) {
  // Nine lines: the header and two identity matrices. A view needs three box lines more, twelve in
  // all.
  const std::string good_matrices =
      "0\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n";
  struct Case {
    const char* what;
    std::string text;
    kvx::Status want;
  };
  const Case cases[] = {
      {"eleven lines", good_matrices + "0 1\n0 1\n", kvx::KF_READ},
      {"box line with one number", good_matrices + "0 1\n0\n0 1\n", kvx::KF_READ},
      {"matrix line with three numbers", "0\n1 0 0 0\n0 1 0\n0 0 1 0\n", kvx::KF_READ},
      {"not a number", "0\n1 0 0 x\n", kvx::KF_READ},
      {"empty file", "", kvx::KF_READ},
  };
  for (const Case& c : cases) {
    dir_.write("bad.trn", c.text);
    // Prefilled with a translation, while the bad texts hold identity rows, so a matrix stored
    // before the error was found would show. In the bad box line case both matrices parse and m
    // must still keep its 10, so a reader has to finish parsing before it assigns.
    kvx::ViewRecord v = sample_view();
    EXPECT_EQ(kvx::read_view(dir_.path("bad.trn"), v), c.want) << c.what;
    EXPECT_EQ(v.m, sample_view().m) << c.what;
    EXPECT_EQ(v.box, sample_view().box) << c.what;
  }
  kvx::ViewRecord v;
  EXPECT_EQ(kvx::read_view(dir_.path("missing.trn"), v), kvx::KF_NOFILE);
  kvx::AxisSystemRecord a;
  EXPECT_EQ(kvx::read_axis_system(dir_.path("missing.ref"), a), kvx::KF_NOFILE);
  // The last 8 characters are "0 0 0 1" and its line end, so the second matrix is one line short.
  dir_.write("short.ref", good_matrices.substr(0, good_matrices.size() - 8));
  EXPECT_EQ(kvx::read_axis_system(dir_.path("short.ref"), a), kvx::KF_READ);
  EXPECT_EQ(kvx::write_view(dir_.path("no/such/dir/v.trn"), sample_view()), kvx::KF_WRITE);
}

}  // namespace
