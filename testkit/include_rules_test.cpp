// Reads every #include of the source tree and checks it against the table of rooms: a file may
// include its own room and the rooms below it, never a room above it, never another program,
// never another folder's *_internal.h, and only tests include the test kit. Every source file of
// services/, progsvc/ and curves/ sits in a room, not at the top of its folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace kvx {
namespace {

namespace fs = std::filesystem;

// The rooms, from the top of the table down. A room uses only the rooms after it; the rooms of
// one group (the same first folder) are listed in the order in which they use each other.
struct Room {
  const char* folder;
  int rank;
};
constexpr Room kRooms[] = {
    {"programs", 100},        {"kernels/envelope", 90}, {"curves/files", 81},
    {"curves/geometry", 80},  {"progsvc/zone", 73},     {"progsvc/texts", 72},
    {"progsvc/protocol", 71}, {"progsvc/numio", 70},    {"services/frames", 64},
    {"services/stores", 63},  {"services/files", 62},   {"services/names", 61},
    {"services/base", 60},
};

bool starts_with_folder(const std::string& path, const std::string& folder) {
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

std::string folder_of(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The room of a file named from the top of the tree: "programs/<name>" for a program, the room
// folder otherwise; empty when the file is in none.
std::string room_of(const std::string& path) {
  if (starts_with_folder(path, "programs")) {
    std::size_t second = path.find('/', 9);
    return second == std::string::npos ? std::string() : path.substr(0, second);
  }
  for (const Room& r : kRooms) {
    if (starts_with_folder(path, r.folder)) return r.folder;
  }
  for (const char* top : {"scan", "testkit", "bench", "fuzz", "examples"}) {
    if (starts_with_folder(path, top)) return top;
  }
  return {};
}

std::optional<int> rank_of(const std::string& room) {
  if (starts_with_folder(room, "programs")) return 100;
  for (const Room& r : kRooms) {
    if (room == r.folder) return r.rank;
  }
  return std::nullopt;
}

bool is_test_file(const std::string& path) {
  const std::string name = path.substr(path.rfind('/') + 1);
  auto ends = [&](const std::string& s) {
    return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
  };
  return ends("_test.cpp") || ends("_test_support.h") || ends("_probe_main.cpp");
}

// Why `file` may not include `target` (both named from the top of the tree); empty when it may.
std::string include_fault(const std::string& file, const std::string& target) {
  const std::string from = room_of(file);
  const std::string to = room_of(target);
  if (from.empty()) return "the including file is in no room";
  if (to.empty()) return "the included file is in no room";
  const std::string target_name = target.substr(target.rfind('/') + 1);
  if (target_name.find("_internal.h") != std::string::npos && folder_of(target) != folder_of(file))
    return "an internal header of another folder";
  if (to == "testkit")
    return is_test_file(file) || from == "testkit" ? "" : "the test kit outside a test";
  if (from == to) return "";
  if (from == "bench" || from == "fuzz" || from == "examples") return "";
  if (to == "bench" || to == "fuzz" || to == "examples" || to == "scan")
    return "a folder that no other folder uses";
  if (from == "scan" || from == "testkit")
    return to == "services/base" ? "" : "above services/base";
  if (starts_with_folder(from, "programs") && starts_with_folder(to, "programs"))
    return "another program";
  const std::optional<int> a = rank_of(from);
  const std::optional<int> b = rank_of(to);
  if (!a || !b) return "a room outside the table";
  return *b < *a ? "" : "a room above it";
}

TEST(IncludeRules, TableOfCases) {
  struct Case {
    const char* file;
    const char* target;
    bool allowed;
  };
  const Case cases[] = {
      // down the table, and inside one room
      {"programs/edgematch/a.cpp", "curves/files/curve_files.h", true},
      {"programs/edgematch/a.cpp", "programs/edgematch/b.h", true},
      {"curves/files/a.cpp", "curves/geometry/point.h", true},
      {"progsvc/zone/a.cpp", "progsvc/numio/numeric_io.h", true},
      {"services/stores/a.cpp", "services/base/status.h", true},
      {"kernels/envelope/a.cpp", "progsvc/zone/tool_params.h", true},
      {"services/names/a.cpp", "services/names/message_store_internal.h", true},
      // up the table
      {"services/base/a.cpp", "services/names/name_resolver.h", false},
      {"curves/geometry/a.cpp", "curves/files/curve_files.h", false},
      {"progsvc/numio/a.cpp", "progsvc/protocol/error_protocol.h", false},
      {"services/frames/a.cpp", "progsvc/numio/numeric_io.h", false},
      {"curves/files/a.cpp", "kernels/envelope/k.h", false},
      {"kernels/envelope/a.cpp", "programs/stockenv/s.h", false},
      // sideways between programs
      {"programs/zlevsort/a.cpp", "programs/edgematch/b.h", false},
      // another folder's internal header
      {"services/frames/a.cpp", "services/names/message_store_internal.h", false},
      // the scan programs stand on services/base alone
      {"scan/a.cpp", "services/base/decimal_text.h", true},
      {"scan/a.cpp", "services/names/name_resolver.h", false},
      {"services/base/a.cpp", "scan/console_io.h", false},
      // the test kit: only tests include it, and it uses services/base alone
      {"services/files/a_test.cpp", "testkit/scratch.h", true},
      {"services/files/a_test_support.h", "testkit/scratch.h", true},
      {"services/files/a.cpp", "testkit/scratch.h", false},
      {"testkit/scratch.cpp", "services/base/posix_layer.h", true},
      {"testkit/scratch.cpp", "services/names/name_resolver.h", false},
      // a file at the top of a group is in no room
      {"services/a.cpp", "services/base/status.h", false},
      {"services/base/a.cpp", "progsvc/a.h", false},
  };
  for (const Case& c : cases) {
    const std::string fault = include_fault(c.file, c.target);
    EXPECT_EQ(fault.empty(), c.allowed)
        << c.file << " includes " << c.target << ": " << (fault.empty() ? "allowed" : fault);
  }
}

std::vector<std::string> tree_sources(const fs::path& top) {
  std::vector<std::string> files;
  for (const char* folder : {"services", "progsvc", "curves", "kernels", "programs", "scan",
                             "testkit", "bench", "fuzz"}) {
    if (!fs::exists(top / folder)) continue;
    for (const auto& e : fs::recursive_directory_iterator(top / folder)) {
      if (!e.is_regular_file()) continue;
      const std::string ext = e.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      files.push_back(fs::relative(e.path(), top).generic_string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST(IncludeRules, EveryIncludeOfTheTree) {
  const fs::path top = KVX_SOURCE_DIR;
  const std::vector<std::string> files = tree_sources(top);
  ASSERT_GT(files.size(), 100u) << "the tree was not found under " << top;
  const std::regex quoted(R"re(^\s*#\s*include\s*"([^"]+)")re");
  int includes = 0;
  for (const std::string& file : files) {
    EXPECT_FALSE(room_of(file).empty()) << file << " is in no room";
    std::ifstream in(top / file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, quoted)) continue;
      ++includes;
      const std::string target = m[1];
      EXPECT_TRUE(fs::exists(top / target))
          << file << ":" << number << " includes " << target << ", which is not in the tree";
      const std::string fault = include_fault(file, target);
      EXPECT_TRUE(fault.empty()) << file << ":" << number << " includes " << target << ": "
                                 << fault;
    }
  }
  EXPECT_GT(includes, 500);
}

}  // namespace
}  // namespace kvx
