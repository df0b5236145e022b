// Random bytes read as unformatted sequential or direct files give a status, never a crash or
// a hang; without a status they give the run-time error line.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "progsvc/numio/numeric_io.h"
#include "progsvc/numio/numio_test_support.h"
#include "progsvc/numio/text_records.h"

namespace kvx::numio {
namespace {

using testkit::Bytes;
using testkit::write_bytes;

class Fuzz : public testkit::NumioTest {};

// Random files, some starting with 4B and built from plausible count bytes so that reads get
// past the first record.
Bytes random_file(std::mt19937& rng) {
  // Lengths run from 0 to 699, so empty files turn up too and b[0] may only be set when there is a
  // first byte.
  Bytes b(rng() % 700);
  const std::uint8_t counts[] = {0x00, 0x0C, 0x7F, 0x80, 0x81, 0x82, 0x83, 0xFF};
  for (auto& x : b) x = (rng() % 4 == 0) ? counts[rng() % 8] : static_cast<std::uint8_t>(rng());
  if (!b.empty() && rng() % 4 != 0) b[0] = 0x4B;
  return b;
}

TEST_F(Fuzz, SequentialReadsGiveStatuses) {
  std::mt19937 rng(20240611);
  // kErrRead and kErrWrite are left out: damaged bytes must not be reported as a failed transfer.
  const std::set<int> allowed = {kIoOk, kIoEof, kErrStructure, kErrPastRecord};
  for (int round = 0; round < 2000; ++round) {
    write_bytes(path("f"), random_file(rng));
    ASSERT_EQ(open(10, {path("f"), FileStatus::old, Access::sequential, Form::unformatted}), kIoOk);
    int rc = kIoOk;
    for (int step = 0; step < 200; ++step) {
      // Up to 39 REALs make 156 bytes, more than one block of 128 holds; an empty list just steps
      // over the record.
      std::vector<float> items(rng() % 40);
      if (rng() % 8 == 0) {
        rc = backspace(10, Check::status);
      } else {
        rc = read_record(10, {std::span<float>(items)}, Check::status);
      }
      ASSERT_TRUE(allowed.count(rc)) << "round " << round << " status " << rc;
      // kErrPastRecord does not end the round, because do_read moves the position past the record
      // before load_items finds it too short.
      if (rc == kIoEof || rc == kErrStructure) break;
    }
    ASSERT_EQ(close(10), kIoOk);
  }
}

TEST_F(Fuzz, DirectReadsGiveStatuses) {
  std::mt19937 rng(99);
  for (int round = 0; round < 300; ++round) {
    write_bytes(path("d"), random_file(rng));
    int recl = 1 + static_cast<int>(rng() % 40);
    ASSERT_EQ(open(10, {path("d"), FileStatus::old, Access::direct, Form::by_access, recl}), kIoOk);
    for (int step = 0; step < 50; ++step) {
      std::vector<std::int32_t> items(rng() % 12);
      // Record numbers run from -2 to 37, taking in zero and negatives, and up to 11 INTEGERs ask
      // for 44 bytes against a recl of at most 40.
      int rc = read_direct(10, static_cast<int>(rng() % 40) - 2, {std::span<std::int32_t>(items)},
                           Check::status);
      ASSERT_TRUE(rc == kIoOk || rc == kIoEof || rc == kErrPastRecord || rc == kErrRecordNumber)
          << rc;
    }
    ASSERT_EQ(close(10), kIoOk);
  }
}

TEST_F(Fuzz, TextReadsGiveStatuses) {
  std::mt19937 rng(5);
  const char alphabet[] = "0123456789 ,/*'\"+-.EeDd\t\r\n\x1a xq";
  for (int round = 0; round < 1000; ++round) {
    Bytes b(rng() % 300);
    for (auto& x : b) {
      // One byte in five is arbitrary; the others come from the alphabet, where the - 1 keeps out
      // the literal's terminating null.
      x = (rng() % 5 == 0) ? static_cast<std::uint8_t>(rng())
                           : static_cast<std::uint8_t>(alphabet[rng() % (sizeof alphabet - 1)]);
    }
    write_bytes(path("t"), b);
    ASSERT_EQ(open(10, {path("t"), FileStatus::old}), kIoOk);
    for (int step = 0; step < 50; ++step) {
      std::int32_t i = 0;
      float r[3] = {};
      double d = 0;
      std::string s;
      int rc = kIoOk;
      switch (rng() % 3) {
        case 0:
          rc = read_list(10, {i, std::span<float>(r), s, d}, Check::status);
          break;
        case 1: {
          InFormat f;
          f.f(10, 3, r[0]).i(6, i).a(5, s).f(8, 2, d);
          rc = read_formatted(10, f, Check::status);
          break;
        }
        default:
          rc = backspace(10, Check::status);
          break;
      }
      ASSERT_TRUE(rc == kIoOk || rc == kIoEof || rc == kErrBadValue) << rc;
      // A bad value lets the round go on. Backspaces can bring the same lines round again, so the
      // step limit bounds the round.
      if (rc == kIoEof) break;
    }
    ASSERT_EQ(close(10), kIoOk);
  }
}

TEST_F(Fuzz, WithoutStatusAFailureIsTheRunTimeError) {
  // The block opens with count 5, closes with 6 and ends exactly at the file's end, so scan_record
  // gives kErrStructure rather than the end of file.
  write_bytes(path("bad"), {0x4B, 0x05, 1, 2, 3, 4, 5, 0x06});
  // The block runs in a child process; its exit(0) turns a read that returns into a test failure,
  // since code 1 is expected.
  EXPECT_EXIT(
      {
        open(10, {path("bad"), FileStatus::old, Access::sequential, Form::unformatted});
        float x;
        read_record(10, {x});
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "run-time error F6419: READ\\(.*bad\\)");
}

}  // namespace
}  // namespace kvx::numio
