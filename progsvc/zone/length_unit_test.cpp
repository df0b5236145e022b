#include "progsvc/zone/length_unit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "services/files/record_file.h"
#include "services/names/environment.h"
#include "services/stores/zone_records.h"
#include "testkit/scratch_dir.h"

namespace kvx {
namespace {

// A fresh work zone ($KVXZONE) for each test; the unit cache, the zone module and the names
// forgotten around it. KVXUNITS is "mm" unless a test says otherwise.
class Units : public testkit::ScratchDirTest {
 protected:
  Units() : ScratchDirTest(/*name_as_tmp=*/false, "kvxu") {}
  void SetUp() override {
    setenv("KVXZONE", dir_.c_str(), 1);
    setenv("KVXUNITS", "mm", 1);
    ScratchDirTest::SetUp();
  }
  void TearDown() override {
    zone_end();
    ScratchDirTest::TearDown();
  }
  void reset_state() override {
    reset_units_for_tests();
    reset_zone_for_tests();
    reset_record_files_for_tests();
    reset_environment_for_tests();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir_ / name); }

  // zone.inf as the host leaves it: the given records, then released.
  static void put_scale(float scale) {
    int position = 0;
    zone_put_EC(position, scale);
    ASSERT_GT(position, 0);
  }
  static void put_gap_text(const std::string& text) {
    int position = 0;
    zone_put_f(position, kZoneGapKey, text);
    ASSERT_GT(position, 0);
  }
  static void put_project() {
    int position = 0;
    zone_put_PJ(position, "Project");
    ASSERT_GT(position, 0);
  }
  // The text of key 31 and its record, as stored.
  static std::string gap_text(int& position) {
    std::array<char, 80> field;
    position = 0;
    zone_get_f(position, kZoneGapKey, field);
    return std::string(field.data(), field.size());
  }
};

TEST_F(Units, UnitCodeFromKvxunits) {
  struct Case {
    const char* value;
    int code;
  };
  for (const Case& c : {Case{"inch", 2}, Case{"inch   ", 2}, Case{"INCH", 1}, Case{"inches", 1},
                        Case{"mm", 1}, Case{"", 1}, Case{" inch", 1}}) {
    setenv("KVXUNITS", c.value, 1);
    reset_units_for_tests();
    int code = 0;
    get_unit_code(code);
    EXPECT_EQ(code, c.code) << '"' << c.value << '"';
  }
}

TEST_F(Units, UndefinedKvxunitsIsMillimetres) {
  // The lookup goes on to the configuration, which must exist; it does not define KVXUNITS.
  const std::filesystem::path home = dir_ / "home";
  scratch_.write("home/config/environ.cfg", "[var]\nX = 1\n[path]\nENV = " + home.string() + "\n");
  setenv("KVXHOME", home.c_str(), 1);
  unsetenv("KVXUNITS");
  int code = 0;
  get_unit_code(code);
  EXPECT_EQ(code, 1);
  unsetenv("KVXHOME");
}

TEST_F(Units, ModelScaleFromZoneInf) {
  struct Case {
    const char* what;
    bool write_ec;
    float ec;
    float scale;
  };
  for (const Case& c : {Case{"EC 25.4", true, 25.4f, 25.4f}, Case{"EC 0", true, 0.0f, 1.0f},
                        Case{"EC -1", true, -1.0f, 1.0f}, Case{"no EC", false, 0.0f, 1.0f}}) {
    std::filesystem::remove(dir_ / "zone.inf");
    put_project();
    if (c.write_ec) put_scale(c.ec);
    reset_units_for_tests();
    float scale = 0.0f;
    get_unit_scale(scale);
    EXPECT_EQ(scale, c.scale) << c.what;
    EXPECT_FALSE(exists("zone.lck")) << c.what;
    EXPECT_TRUE(exists("zone.inf")) << c.what;
  }
}

TEST_F(Units, MissingZoneInfGivesScaleOneAndLeavesNothingBehind) {
  float scale = 0.0f;
  get_unit_scale(scale);
  EXPECT_EQ(scale, 1.0f);
  float gap = -1.0f;
  get_gap(gap);
  EXPECT_EQ(gap, 0.0f);
  EXPECT_FALSE(exists("zone.inf"));
  EXPECT_FALSE(exists("zone.lck"));
}

TEST_F(Units, UnitsAreKeptForTheProcess) {
  setenv("KVXUNITS", "inch", 1);
  put_scale(2.0f);
  int code = 0;
  float scale = 0.0f;
  get_units(code, scale);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(scale, 2.0f);
  // Later changes of zone.inf and of the environment are not seen.
  std::filesystem::remove(dir_ / "zone.inf");
  put_scale(3.0f);
  setenv("KVXUNITS", "mm", 1);
  get_units(code, scale);
  EXPECT_EQ(code, 2);
  EXPECT_EQ(scale, 2.0f);
  reset_units_for_tests();
  get_units(code, scale);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(scale, 3.0f);
}

TEST_F(Units, UnitFactor) {
  setenv("KVXUNITS", "inch", 1);
  put_scale(2.0f);
  float factor = 0.0f;
  unit_factor(factor);
  EXPECT_FLOAT_EQ(factor, 0.01968504f);
  EXPECT_EQ(factor, 0.03937008f / 2.0f);
  EXPECT_EQ(inch_factor(2), 0.03937008f);
  for (int code : {0, 1, 3, -2}) {
    EXPECT_EQ(inch_factor(code), 1.0f) << code;
    EXPECT_EQ(unit_kind(code), 1) << code;
  }
  EXPECT_EQ(unit_kind(2), 2);
}

TEST_F(Units, SetGapWritesItsTextAndGetGapReadsItBack) {
  set_gap(1.5f);
  int position = 0;
  // (f10.3,a20) of 1.5 and "   gap": ten columns of value, fourteen blanks, "   gap", then the
  // rest of the 60-character field.
  const std::string want = "     1.500" + std::string(14, ' ') + "   gap" + std::string(30, ' ');
  EXPECT_EQ(gap_text(position).substr(0, 60), want);
  EXPECT_EQ(position, 1);
  float gap = 0.0f;
  get_gap(gap);
  EXPECT_EQ(gap, 1.5f);
  EXPECT_FALSE(exists("zone.lck"));

  // A second gap rewrites the record in place.
  set_gap(-0.25f);
  EXPECT_EQ(gap_text(position).substr(0, 10), "     -.250");
  EXPECT_EQ(position, 1);
  int next = 1;
  std::array<char, 60> field;
  zone_get_f(next, kZoneGapKey, field);
  EXPECT_EQ(next, KF_EOF);  // no second record of key 31
  get_gap(gap);
  EXPECT_EQ(gap, -0.25f);
}

TEST_F(Units, GapIsTheFirstListDirectedValue) {
  struct Case {
    std::string text;
    float gap;
  };
  for (const Case& c : {Case{"  12.5 mm of gap", 12.5f}, Case{"3,4", 3.0f}, Case{"-2", -2.0f},
                        Case{"     1.500                 gap", 1.5f}}) {
    std::filesystem::remove(dir_ / "zone.inf");
    put_gap_text(c.text);
    float gap = 0.0f;
    get_gap(gap);
    EXPECT_EQ(gap, c.gap) << '"' << c.text << '"';
  }
  // Read again at every call.
  std::filesystem::remove(dir_ / "zone.inf");
  put_project();
  float gap = 9.0f;
  get_gap(gap);
  EXPECT_EQ(gap, 0.0f);
}

TEST_F(Units, GapTextThatIsNoNumberEndsTheProgram) {
  put_gap_text("gap 1.5");
  float gap = 0.0f;
  EXPECT_EXIT(get_gap(gap), ::testing::ExitedWithCode(1), "run-time error F");
}

}  // namespace
}  // namespace kvx
