/*
 * Runs the channel calls on real files in a scratch directory and checks the returned status, the
 * text read back and the bytes left on disk. The channel table belongs to the whole process, so
 * the fixture empties it through reset_state; several tests rely on this when they expect their
 * first open to give channel 0. Most tests go through the fixture's open helper, which checks the
 * status itself, and then pass the channel on to the read, write and close calls. Two tests depend
 * on Linux paths: the descriptor list under /proc and the device /dev/full.
 */
#include "services/files/text_channels.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "services/base/status.h"
#include "testkit/file_bytes.h"
#include "testkit/scratch_dir.h"

namespace {

namespace fs = std::filesystem;

using kvx::testkit::read_file;
using kvx::testkit::write_file;

// The count includes the descriptor that the directory walk itself holds. That adds the same
// amount to each call, so only the difference between two counts has a meaning.
int open_descriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

class Openc2Test : public kvx::testkit::ScratchDirTest {
 protected:
  void reset_state() override { kvx::reset_channels_for_tests(); }
  int open(const std::string& name, int mode, int expected_status = 0) {
    // Neither start value is a result the open can give: a channel is -1 or 0 to 99, and 99 is no
    // status. An output the call forgot to set therefore shows up.
    int ch = -2, st = 99;
    kvx::c2_open(ch, name, mode, st);
    EXPECT_EQ(st, expected_status) << name << " mode " << mode;
    return ch;
  }
  const std::string root_ = dir_.string();
};

TEST_F(Openc2Test, WrittenLinesEndWithCrLf) {
  const std::string f = root_ + "/out.txt";
  int ch = open(f, 2);
  ASSERT_EQ(ch, 0);
  int st = 99;
  kvx::c2_write_line_f(ch, "ab  ", st);  // trailing blanks removed
  EXPECT_EQ(st, 0);
  // Ten blanks come out as one blank: trimming stops at the first character, so a blank field
  // still gives a line of one character.
  kvx::c2_write_line_f(ch, std::string(10, ' '), st);    // the first character is kept
  kvx::c2_write_line_f(ch, "  x y ", st);                // leading blanks stay
  // Of the 1030 characters the last 6 are dropped, and the status is not checked here; the cut
  // shows in the file contents below.
  kvx::c2_write_line_f(ch, std::string(1030, 'z'), st);  // cut to 1024 characters
  kvx::c2_write_line(ch, "plain  ", st);                 // the plain form writes as given
  kvx::c2_write_line(ch, "", st);
  kvx::c2_close(ch, st);
  EXPECT_EQ(st, 0);
  const std::string expected = std::string("ab\r\n") + " \r\n" + "  x y\r\n" +
                               std::string(1024, 'z') + "\r\n" + "plain  \r\n" + "\r\n";
  EXPECT_EQ(read_file(f), expected);
}

TEST_F(Openc2Test, ReadsLfAndCrLfAndReportsTheEnd) {
  const std::string f = root_ + "/in.txt";
  write_file(f, "ab\r\r\ncd");  // ab, two CRs and a LF, then cd without a line end
  int ch = open(f, 1);
  struct Step {
    const char* text;
    int status;
  };
  // The unterminated "cd" is delivered together with KF_READ, so a caller must look at the text
  // before discarding it. The end is asked for twice to show that KF_EOF repeats.
  const Step steps[] = {{"ab", 0}, {"cd", kvx::KF_READ}, {"", kvx::KF_EOF}, {"", kvx::KF_EOF}};
  for (const Step& s : steps) {
    char buf[64];
    // The filler makes a missing NUL visible, also for the empty text expected at the end of the
    // file.
    std::memset(buf, '#', sizeof buf);
    int st = 99;
    kvx::c2_read_line(ch, buf, st);
    EXPECT_STREQ(buf, s.text);
    EXPECT_EQ(st, s.status);
  }
}

TEST_F(Openc2Test, LineLongerThanTheBufferComesInPieces) {
  const std::string f = root_ + "/long.txt";
  const std::string line(2000, 'q');
  write_file(f, line + "\r\nnext\n");
  int ch = open(f, 1);
  std::vector<char> buf(1024);
  int st = 99;
  kvx::c2_read_line(ch, buf, st);
  EXPECT_EQ(st, kvx::KF_TOOLONG);
  // One of the 1024 bytes goes to the NUL, so the first piece has 1023 characters. The remaining
  // 977 and the line end fit in the second read, which therefore reports 0.
  EXPECT_EQ(std::string(buf.data()), line.substr(0, 1023));
  kvx::c2_read_line(ch, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(buf.data()), line.substr(1023));
  kvx::c2_read_line(ch, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_STREQ(buf.data(), "next");
}

TEST_F(Openc2Test, BufferFilledUpToACarriageReturn) {
  const std::string f = root_ + "/cr.txt";
  write_file(f, "abc\r\n");
  int ch = open(f, 1);
  char buf[5];  // room for 4 bytes: "abc\r"
  int st = 99;
  kvx::c2_read_line(ch, buf, st);
  EXPECT_EQ(st, kvx::KF_TOOLONG);
  // The CR is removed although its LF has not been read yet. The LF left behind then reads as an
  // empty line with status 0, so joining the pieces still gives "abc".
  EXPECT_STREQ(buf, "abc");
  kvx::c2_read_line(ch, buf, st);
  EXPECT_EQ(st, 0);
  EXPECT_STREQ(buf, "");
}

TEST_F(Openc2Test, FieldReadIsCutAndBlankPadded) {
  const std::string f = root_ + "/field.txt";
  write_file(f, "hello world\r\nhi\r\n");
  int ch = open(f, 1);
  char field[5];
  int st = 99;
  kvx::c2_read_line_f(ch, field, st);
  // Cutting to the field is no error: the line fitted the 1024-byte buffer and was consumed whole,
  // so " world" is lost and the next read starts at "hi".
  EXPECT_EQ(st, 0);
  EXPECT_EQ(std::string(field, 5), "hello");
  kvx::c2_read_line_f(ch, field, st);
  EXPECT_EQ(std::string(field, 5), "hi   ");
  kvx::c2_read_line_f(ch, field, st);
  EXPECT_EQ(st, kvx::KF_EOF);
  // At the end of the file the field is blanked, so the "hi" of the previous read does not linger.
  EXPECT_EQ(std::string(field, 5), "     ");
}

TEST_F(Openc2Test, OpenModes) {
  write_file(root_ + "/have", "x\r\n");
  fs::create_directory(root_ + "/dir");
  struct Case {
    std::string name;
    int mode;
    int status;
    bool channel;  // a channel was given
  };
  // The directory row matters because fopen with "rb" can succeed on a directory under Linux; the
  // open has to refuse it all the same.
  const Case cases[] = {
      {"/missing", 1, kvx::KF_NOTOPEN, false},
      {"/missing", -1, kvx::KF_NOTOPEN, false},  // the sign is ignored
      {"/missing", 0, kvx::KF_NOTOPEN, false},
      {"/have", 0, 0, true},
      {"/have", 1, 0, true},
      {"/have", -3, 0, true},
      {"/created", 2, 0, true},
      {"/appended", 3, 0, true},
      {"/have", 4, kvx::KF_BADMODE, false},
      {"/have", -7, kvx::KF_BADMODE, false},
      {"/no/such/dir/f", 2, kvx::KF_NOCREATE, false},
      {"/dir", 1, kvx::KF_NOTOPEN, false},  // a directory holds no lines
  };
  for (const Case& c : cases) {
    int ch = -2, st = 99;
    kvx::c2_open(ch, root_ + c.name, c.mode, st);
    EXPECT_EQ(st, c.status) << c.name << " mode " << c.mode;
    EXPECT_EQ(ch >= 0, c.channel) << c.name << " mode " << c.mode;
    if (!c.channel) {
      // Exactly -1 is required, since the start value -2 would also pass the test for a negative
      // channel.
      EXPECT_EQ(ch, -1);
    }
    if (ch >= 0) kvx::c2_close(ch, st);
  }
  EXPECT_TRUE(fs::exists(root_ + "/created"));
  EXPECT_TRUE(fs::exists(root_ + "/appended"));
}

TEST_F(Openc2Test, NameFieldIsTrimmed) {
  write_file(root_ + "/have", "x\r\n");
  int ch = -2, st = 99;
  // Mode 1 needs an existing file, and none is called "have" plus five blanks, so success proves
  // the trimming.
  kvx::c2_open_f(ch, root_ + "/have     ", 1, st);
  EXPECT_EQ(st, 0);
  EXPECT_EQ(ch, 0);
}

TEST_F(Openc2Test, AppendAndUpdateKeepTheirLines) {
  const std::string f = root_ + "/upd.txt";
  write_file(f, "one\r\n");
  int ch = open(f, 3);
  int st = 99;
  kvx::c2_write_line(ch, "two", st);
  kvx::c2_close(ch, st);
  EXPECT_EQ(read_file(f), "one\r\ntwo\r\n");
  ch = open(f, 0);  // read a line, then overwrite the next one in place
  char buf[16];
  kvx::c2_read_line(ch, buf, st);
  EXPECT_STREQ(buf, "one");
  // "TWO" is as long as "two", so bytes 5 to 9 are replaced and the file keeps its 10 bytes. The
  // write must land just after the line that was read, even if the stream has buffered further
  // ahead, and C asks for a repositioning between a read and a write on one stream.
  kvx::c2_write_line(ch, "TWO", st);
  EXPECT_EQ(st, 0);
  kvx::c2_close(ch, st);
  EXPECT_EQ(read_file(f), "one\r\nTWO\r\n");
}

// Regression: with every slot busy the open reported success with channel -1 and left its
// stream open.
TEST_F(Openc2Test, FullTableFailsAndLeavesNothingOpen) {
  std::vector<int> channels;
  for (int i = 0; i < kvx::kChannelCount; ++i) {
    channels.push_back(open(root_ + "/f" + std::to_string(i), 2));
    // Slots are handed out from the lowest number up, so file i must get channel i.
    ASSERT_EQ(channels.back(), i);
  }
  const int descriptors = open_descriptors();
  int ch = -2, st = 99;
  kvx::c2_open(ch, root_ + "/one_too_many", 2, st);
  EXPECT_EQ(st, kvx::KF_FAIL);
  EXPECT_EQ(ch, -1);
  EXPECT_EQ(open_descriptors(), descriptors);
  // Mode 2 would create the file, so its absence shows that the table is checked before the file
  // is opened.
  EXPECT_FALSE(fs::exists(root_ + "/one_too_many"));
  // Freeing one slot makes it the next channel.
  kvx::c2_close(37, st);
  EXPECT_EQ(open(root_ + "/again", 2), 37);
}

// Regression: a channel number outside the table or an empty slot was used as it stood.
TEST_F(Openc2Test, BadChannelNumbersTouchNothing) {
  write_file(root_ + "/have", "keep\r\n");
  const int ch = open(root_ + "/have", 1);
  ASSERT_EQ(ch, 0);
  // Only slot 0 is open: 1 and 99 lie inside the table but are empty, the others lie outside it.
  // The last value is the smallest int, spelled as a difference because its positive literal does
  // not fit an int.
  for (int bad : {-1, 1, 99, 100, 1000, -2147483647 - 1}) {
    int st = 99;
    kvx::c2_write_line(bad, "x", st);
    EXPECT_EQ(st, kvx::KF_NOTOPEN) << bad;
    st = 99;
    char buf[8] = "intact";
    kvx::c2_read_line(bad, buf, st);
    EXPECT_EQ(st, kvx::KF_NOTOPEN) << bad;
    EXPECT_STREQ(buf, "intact");
    char field[6] = {'f', 'i', 'e', 'l', 'd', '!'};
    kvx::c2_read_line_f(bad, field, st);
    EXPECT_EQ(std::string(field, 6), "field!");
    st = 99;
    kvx::c2_close(bad, st);
    EXPECT_EQ(st, kvx::KF_NOTOPEN) << bad;
  }
  char buf[8];
  int st = 99;
  kvx::c2_read_line(ch, buf, st);  // the open channel is untouched
  EXPECT_STREQ(buf, "keep");
  kvx::c2_close(ch, st);
  EXPECT_EQ(st, 0);
  kvx::c2_close(ch, st);  // closing twice: the slot is empty now
  EXPECT_EQ(st, kvx::KF_NOTOPEN);
}

// Regression: a close whose fclose failed kept the dead stream in its slot.
TEST_F(Openc2Test, FailedCloseStillFreesTheSlot) {
  int ch = -2, st = 99;
  // Writes to /dev/full fail with a full-device error once they reach the device. The short line
  // stays in the stream's buffer, so the failure appears only when the close flushes it.
  kvx::c2_open(ch, "/dev/full", 2, st);
  ASSERT_EQ(st, 0);
  kvx::c2_write_line(ch, "lost on a full device", st);
  EXPECT_EQ(st, 0);  // buffered
  kvx::c2_close(ch, st);
  EXPECT_EQ(st, kvx::KF_NOTOPEN);
  kvx::c2_close(ch, st);
  EXPECT_EQ(st, kvx::KF_NOTOPEN);
  // Both closes above give the same status, so getting the same channel number again is the real
  // proof that the slot was freed.
  EXPECT_EQ(open(root_ + "/next", 2), ch);
}

TEST_F(Openc2Test, FatalExitKeepsTheWrittenLines) {
  const std::string f = root_ + "/fatal.txt";
  // The statement runs in a child process and does not close the channel. The parent can find the
  // line only if the stream is flushed on the way out of kvx_fatal.
  EXPECT_EXIT(
      {
        int ch = -2;
        int st = 99;
        kvx::c2_open(ch, f, 2, st);
        kvx::c2_write_line(ch, "written before the end", st);
        kvx::kvx_fatal("stop");
      },
      ::testing::ExitedWithCode(255), "stop");
  EXPECT_EQ(read_file(f), "written before the end\r\n");
}

}  // namespace
