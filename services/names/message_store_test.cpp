#include "services/names/message_store.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "services/base/older_wording.h"
#include "services/names/names_test_support.h"
#include "testkit/child_process.h"
#include "testkit/hook_capture.h"
#include "testkit/scratch_dir.h"

namespace {

using kvx::testkit::HookCapture;
using kvx::testkit::literal;
using kvx::testkit::ScratchDir;

class MessagesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    kvx::reset_messages_for_tests();
    kvx::set_legacy_texts(false);
  }
  kvx::StorePtr load(const std::string& bytes, kvx::StorePtr store = nullptr,
                     const std::string& name = "f.cfg") {
    return kvx::load_messages(std::move(store), dir.write(name, bytes), lookup());
  }
  kvx::VariableLookup lookup() {
    return [this](const std::string& n) -> std::optional<std::string> {
      auto it = vars.find(n);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  std::string value(const kvx::StorePtr& s, const std::string& section, const std::string& key) {
    return kvx::get_value(s.get(), kvx::find_section(s.get(), section), key).value_or("<null>");
  }
  std::string item(const kvx::StorePtr& s, int section, int index) {
    return kvx::get_store_item(s.get(), section, index).value_or("<null>");
  }

  ScratchDir dir;
  std::map<std::string, std::string> vars;
  HookCapture hooks;
};

TEST_F(MessagesTest, NewLoadAppendsWhileMergeReplaces) {
  const std::string file = "[a]\nx = 1\n[a]\nx = 2\n";
  kvx::StorePtr fresh = load(file);
  EXPECT_EQ(kvx::section_count(fresh.get()), 2);
  EXPECT_EQ(kvx::get_value(fresh.get(), 0, "x").value_or("<null>"), "1");
  kvx::StorePtr merged = load(file, kvx::new_store());
  EXPECT_EQ(kvx::section_count(merged.get()), 1);
  EXPECT_EQ(kvx::get_value(merged.get(), 0, "x").value_or("<null>"), "2");
  EXPECT_EQ(kvx::item_count(merged.get(), 0), 1);  // the key keeps its place
}

TEST_F(MessagesTest, LineSyntax) {
  kvx::StorePtr s = load(
      "ignored = before any section\n"
      "[sect]\n"
      "key=value#note\n"
      "k2 = a##b\n"
      "   # a comment line\n"
      "k3 = v   # trailing comment\n"
      "//path = x\n"
      "  indented = y  \n"
      "\t\n"
      "k4 = caf\xc3\xa9\xff\n"
      "[a long section name of more than thirty-one characters]\n"
      "z = 1\n");
  EXPECT_EQ(kvx::section_count(s.get()), 2);
  EXPECT_EQ(item(s, 0, 0), "key=value");
  EXPECT_EQ(item(s, 0, 1), "k2 = a#b");
  EXPECT_EQ(item(s, 0, 2), "k3 = v   ");  // the blanks in front of the comment stay
  EXPECT_EQ(item(s, 0, 3), "//path = x");
  EXPECT_EQ(item(s, 0, 4), "  indented = y");
  EXPECT_EQ(item(s, 0, 5), "k4 = caf\xc3\xa9\xff");  // bytes of 128 and above are text
  EXPECT_EQ(item(s, 0, 6), "<null>");
  EXPECT_EQ(value(s, "sect", "indented"), "y");
  EXPECT_EQ(value(s, "sect", "//path"), "x");
  EXPECT_EQ(kvx::section_name(s.get(), 1).value_or(""), "a long section name of more tha");
}

// The trailing blanks of a line are cut before its comment is removed, so the blanks in front
// of a '#' stay in the item text and in its value; a condition cuts its trailing ' ' itself.
TEST_F(MessagesTest, BlanksBeforeACommentStayInTheItem) {
  vars = {{"KVXUNITS", "inch"}};
  kvx::StorePtr s = load(
      "[a]\n"
      "k = v  # note\n"
      "m = x\t# a tab before the comment\n"
      "/if KVXUNITS == inch   # blanks, then a comment\n"
      "in = 1\n"
      "/endif  # after the keyword\n");
  EXPECT_EQ(item(s, 0, 0), "k = v  ");
  EXPECT_EQ(value(s, "a", "k"), "v  ");
  EXPECT_EQ(value(s, "a", "m"), "x\t");
  EXPECT_EQ(value(s, "a", "in"), "1");
  s = load("[a]\nk = +w   # merged\n", std::move(s), "g.cfg");
  EXPECT_EQ(value(s, "a", "k"), "v  w   ");
}

TEST_F(MessagesTest, LongLinesAreReadWhole) {
  const std::string long_value(1000, 'v');
  kvx::StorePtr s = load("[a]\nk = " + long_value + "\nnext = 1\n");
  EXPECT_EQ(value(s, "a", "k"), long_value);
  EXPECT_EQ(kvx::item_count(s.get(), 0), 2);
  std::optional<kvx::StoreValue> v = kvx::find_value(s.get(), 0, "next");
  std::string origin;
  kvx::item_origin(origin, s.get(), v->item);
  EXPECT_EQ(origin, "from '" + dir.path("f.cfg") + "' line 3");
}

TEST_F(MessagesTest, PlusExtendsTheReplacedValue) {
  kvx::StorePtr s = load("[a]\nTXT = d1\nK = old\n");
  s = load("[a]\nTXT = +;d2\nK = a++b\nNEW = +;x\n", std::move(s), "g.cfg");
  EXPECT_EQ(value(s, "a", "TXT"), "d1;d2");
  // Each step of the resolution is traced with the item text, the reference and the origins.
  const std::string stored = item(s, 0, 0);
  ASSERT_EQ(stored.substr(0, 8), "TXT = +(");
  EXPECT_TRUE(hooks.has("T:   - " + stored + " from '" + dir.path("g.cfg") + "' line 2"));
  EXPECT_TRUE(hooks.has("T:   " + stored.substr(8, 8) + " -> TXT = d1 from '" + dir.path("f.cfg") +
                        "' line 2"));
  EXPECT_EQ(value(s, "a", "K"), "a+b");
  EXPECT_EQ(value(s, "a", "NEW"), "$(KVXNULL);x");  // replaced nothing: stored unchanged
  s = load("[a]\nTXT = +;d3\n", std::move(s), "h.cfg");
  EXPECT_EQ(value(s, "a", "TXT"), "d1;d2;d3");
  std::optional<kvx::StoreValue> v = kvx::find_value(s.get(), 0, "TXT");
  EXPECT_EQ(v->item, -1);  // a resolved text reads as set by the program
  std::string origin;
  kvx::item_origin(origin, s.get(), v->item);
  EXPECT_EQ(origin, "set by program");
}

// Offsets in the string arena follow from its layout: the file name, then per item a 12-byte
// header and the text with its NUL, every reservation rounded up to 4 bytes.
std::int32_t round4(std::size_t n) { return static_cast<std::int32_t>((n + 3) / 4 * 4); }

TEST_F(MessagesTest, LiteralReferencesMustNameAnOlderItem) {
  const std::string name = dir.path("f.cfg");
  const std::int32_t a_text = round4(name.size() + 1) + 12;
  const std::string a_line = "A = a";
  const std::int32_t s_text = a_text + round4(12 + a_line.size() + 1);
  char line[64];
  auto ref = [&](std::int32_t off) {
    std::snprintf(line, sizeof line, "+(%08X)", static_cast<unsigned>(off));
    return std::string(line);
  };
  // S names A (older), itself, and the item after it; T names S.
  std::string s_line = "S = " + ref(a_text) + ref(s_text) + ref(s_text + 40);
  kvx::StorePtr s = load("[a]\n" + a_line + "\n" + s_line + "\nT = " + ref(s_text) + "!\n");
  // A '+' without a valid reference becomes $(KVXNULL); the rest of the text stays.
  const std::string refused =
      "$(KVXNULL)" + ref(s_text).substr(1) + "$(KVXNULL)" + ref(s_text + 40).substr(1);
  EXPECT_EQ(value(s, "a", "S"), "a" + refused);
  EXPECT_EQ(value(s, "a", "T"), "a" + refused + "!");
  // The stored form of a replacement shows the reference the format describes.
  s = load("[a]\nA = +x\n", std::move(s), "g.cfg");
  EXPECT_EQ(item(s, 0, 0), "A = " + ref(a_text) + "x");
  EXPECT_EQ(value(s, "a", "A"), "ax");
}

TEST_F(MessagesTest, Conditions) {
  vars = {{"KVXUNITS", "inch"}, {"EMPTY", ""}};
  struct Case {
    const char* line;
    bool taken;
  };
  const Case cases[] = {
      {"/if KVXUNITS == inch", true},
      {"/if KVXUNITS == inches", false},
      {"/if KVXUNITS != mm", true},
      {"/if KVXUNITS != inch", false},
      {"/if (KVXUNITS)", true},
      {"/if {KVXUNITS}", true},
      {"/if KVXUNITS", true},
      {"/if NOPE", false},
      {"/if NOPE == x", false},
      {"/if EMPTY", true},
      {"/if EMPTY == ", true},
      {"/if", false},
      {"/iffy", false},  // "/iffy" is "/if fy"
  };
  for (const Case& c : cases) {
    kvx::StorePtr s = load(std::string("[a]\n") + c.line + "\nin = 1\n/else\nout = 1\n/endif\n");
    EXPECT_EQ(value(s, "a", "in") == "1", c.taken) << c.line;
    EXPECT_EQ(value(s, "a", "out") == "1", !c.taken) << c.line;
  }
  EXPECT_TRUE(hooks.has("M:load_messages: file '" + dir.path("f.cfg") +
                        "' line 2, unknown variable : /if NOPE == x\n"));
}

TEST_F(MessagesTest, FalseBlocksOnlyFollowTheBlockStructure) {
  std::string nested_in_false = "[a]\n/if NOPE\n";
  for (int i = 0; i < 12; ++i) nested_in_false += "/if X\nbad = 1\n/else\n";
  for (int i = 0; i < 12; ++i) nested_in_false += "/endif\n";
  nested_in_false += "/else\ngood = 1 # comments are not removed while skipping: /endif\n/endif\n";
  kvx::StorePtr s = load(nested_in_false);
  EXPECT_EQ(value(s, "a", "good"), "1 ");  // the blank in front of the comment stays
  EXPECT_EQ(value(s, "a", "bad"), "<null>");

  vars = {{"T", "1"}};
  std::string seven = "[a]\n";
  for (int i = 0; i < 7; ++i) seven += "/if T\n";
  seven += "deep = 1\n";
  for (int i = 0; i < 7; ++i) seven += "/endif\n";
  s = load(seven);
  EXPECT_EQ(value(s, "a", "deep"), "1");
}

TEST_F(MessagesTest, RemoveAndSetAgain) {
  kvx::StorePtr s = load("[a]\nk = 1\n");
  s = load("[a]\nk = 2\n", std::move(s), "g.cfg");
  EXPECT_EQ(kvx::remove_parameter(s.get(), 0, " k = whatever"), 0);
  EXPECT_EQ(value(s, "a", "k"), "<null>");
  EXPECT_EQ(item(s, 0, 0), "");
  EXPECT_EQ(kvx::remove_parameter(s.get(), 0, "nokey"), kvx::KF_NOTFOUND);
  EXPECT_EQ(kvx::remove_parameter(s.get(), 5, "k"), kvx::KF_FAIL);
  EXPECT_EQ(kvx::set_parameter(s.get(), 0, "k = 3"), 0);
  EXPECT_EQ(value(s, "a", "k"), "3");
  EXPECT_EQ(kvx::set_parameter(s.get(), 0, "no equals sign"), kvx::KF_FAIL);
  EXPECT_TRUE(hooks.has(
      "M:set_parameter : The program is trying to modify a non-parameter message: [a] no equals "
      "sign\n"));
}

TEST_F(MessagesTest, SetMessageFillsTheGap) {
  kvx::StorePtr s = kvx::new_store();
  int sec = kvx::add_section(s.get(), "m");
  EXPECT_EQ(kvx::set_message(s.get(), sec, 2, "third"), 0);
  EXPECT_EQ(item(s, sec, 0), "undefined message");
  EXPECT_EQ(item(s, sec, 1), "undefined message");
  EXPECT_EQ(item(s, sec, 2), "third");
  EXPECT_EQ(kvx::set_message(s.get(), sec, 0, "first"), 0);
  EXPECT_EQ(item(s, sec, 0), "first");
  EXPECT_EQ(kvx::set_message(s.get(), sec + 1, 0, "x"), kvx::KF_FAIL);
  EXPECT_EQ(kvx::add_section(s.get(), "m"), sec + 1);  // appended even when it exists
  EXPECT_EQ(kvx::find_section(s.get(), "m"), sec);
}

TEST_F(MessagesTest, StoreParametersWritesThisFilesValuesAndTheProgramsOwn) {
  const std::string target = dir.write("f.cfg", "[a]\nx = 1\ny = 2\n[b]\nonly = other\n");
  kvx::StorePtr s = kvx::load_messages(nullptr, target);
  s = load("[a]\nx = +;3\n[b]\nonly = g\n", std::move(s), "g.cfg");  // g's values stay out
  kvx::set_program_mode(1);
  EXPECT_EQ(kvx::set_parameter(s.get(), 0, "y = +0"), 0);  // program-set: written
  EXPECT_EQ(kvx::set_parameter(s.get(), 0, "z = 9"), 0);
  kvx::set_program_mode(0);
  EXPECT_EQ(kvx::set_parameter(s.get(), 0, "hidden = 1"), 0);  // mode off: not written
  EXPECT_EQ(kvx::store_parameters(s.get(), target), 0);
  EXPECT_EQ(dir.read("f.cfg"), "[a]\nx = 1\ny = +0\nz = 9\n[b]\nonly = other\n");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.root())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 2);  // f.cfg and g.cfg: no scratch file left behind
  std::optional<kvx::StoreValue> z = kvx::find_value(s.get(), 0, "z");
  std::string origin;
  kvx::item_origin(origin, s.get(), z->item);
  EXPECT_EQ(origin, "from '" + target + "' line 4");
  EXPECT_EQ(kvx::store_parameters(nullptr, target), kvx::KF_FAIL);

  EXPECT_EQ(kvx::store_messages(s.get(), dir.path("all.txt")), 0);
  EXPECT_EQ(dir.read("all.txt"), "[a]\nx = +;3\ny = +0\nz = 9\nhidden = 1\n[b]\nonly = g\n");
}

TEST_F(MessagesTest, MissingFileChangesNothing) {
  EXPECT_EQ(kvx::load_messages(nullptr, dir.path("none.cfg")), nullptr);
  kvx::StorePtr s = kvx::new_store();
  kvx::MessageStore* raw = s.get();
  s = kvx::load_messages(std::move(s), dir.path("none.cfg"));
  EXPECT_EQ(s.get(), raw);
  EXPECT_EQ(kvx::section_count(s.get()), 0);
}

TEST_F(MessagesTest, UnescapeNewlines) {
  EXPECT_EQ(kvx::unescape_newlines("a\\nb\\\\n"), "a\nb\\\n");
  kvx::StorePtr s = load("[a]\nk = 1\\n2\n");
  EXPECT_EQ(value(s, "a", "k"), "1\\n2");  // loading never unescapes
  kvx::unescape_store(s.get());
  EXPECT_EQ(value(s, "a", "k"), "1\n2");
}

using MessagesDeathTest = MessagesTest;

TEST_F(MessagesDeathTest, LoaderFaultsAreFatal) {
  struct Case {
    std::string bytes;
    std::string current;  // "%s" of the current wording
    std::string older;    // the older wording
  };
  vars = {{"T", "1"}};
  const std::string f = dir.path("f.cfg");
  std::string eight = "[a]\n";
  for (int i = 0; i < 8; ++i) eight += "/if T\n";
  const Case cases[] = {
      {"[a]\n/elif X\n", "line 2 : Unknown keyword : '/elif X'",
       "load_messages: file '" + f + "', line 2: Unknown keyword : '/elif X'\n"},
      {eight, "line 9 : too many nested conditions: /if T",
       "load_messages: file '" + f + "' line 9, too many nested conditions: /if T\n"},
      {"[a]\n/if T <> 1\n", "line 2 : invalid condition: /if T <> 1",
       "load_messages: file '" + f + "' line 2, invalid condition: /if T <> 1\n"},
      {"[a]\n/else\n", "line 2 : '/else' without '/if'",
       "load_messages: file '" + f + "', line 2: '/else' without '/if'\n"},
      {"[a]\n/endif\n", "line 2 : '/endif' without '/if'",
       "load_messages: file '" + f + "', line 2: '/endif' without '/if'\n"},
      {"[a]\n/if NOPE\nx = 1\n", "line 3 : '/if' without '/endif'",
       "load_messages: file '" + f + "', line 3 '/if' without '/endif'\n"},
      {"[a]\n/if T\nx = 1\n", "line -1 : '/if' without '/endif' at end of file.",
       "load_messages: file '" + f + "': '/if' without '/endif' at end of file.\n"},
  };
  for (const Case& c : cases) {
    dir.write("f.cfg", c.bytes);
    EXPECT_EXIT(kvx::load_messages(nullptr, f, lookup()), ::testing::ExitedWithCode(255),
                literal("load_messages: file '" + f + "', " + c.current))
        << c.bytes;
    EXPECT_EXIT(
        {
          kvx::set_legacy_texts(true);
          kvx::load_messages(nullptr, f, lookup());
        },
        ::testing::ExitedWithCode(255), literal(c.older))
        << c.bytes;
  }
  // A merge line that is no parameter makes the load fail.
  dir.write("f.cfg", "[a]\nplain message\n");
  EXPECT_EXIT(kvx::load_messages(kvx::new_store(), f, lookup()), ::testing::ExitedWithCode(255),
              literal("load_messages: file '" + f + "', line 0 : Error loading file."));
  EXPECT_EXIT(
      {
        kvx::set_legacy_texts(true);
        kvx::load_messages(kvx::new_store(), f, lookup());
      },
      ::testing::ExitedWithCode(255), literal("fatal error loading file " + f + "\n"));
}

TEST_F(MessagesDeathTest, UnreadableFileIsFatal) {
  const std::string f = dir.write("locked.cfg", "[a]\n");
  std::filesystem::permissions(f, std::filesystem::perms::none);
  // Root reads every file: the load runs in a process that is not root, owner of the file.
  kvx::testkit::hand_over(dir.root());
  EXPECT_EXIT(
      {
        kvx::testkit::give_up_root();
        kvx::load_messages(nullptr, f);
      },
      ::testing::ExitedWithCode(255),
      literal("load_messages: file '" + f + "', line 0 : Error opening file - currently used?"));
}

}  // namespace
