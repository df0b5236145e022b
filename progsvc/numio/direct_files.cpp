// Unformatted direct records: record n at (n - 1) * recl, zero-filled when written short.
#include <cstring>
#include <limits>

#include "progsvc/numio/numeric_io_internal.h"

namespace kvx::numio {
namespace detail {
namespace {

bool is_direct(const Unit& u) { return u.access == Access::direct && !u.formatted; }

// Record numbers from 1 whose end offset stays representable.
bool valid_record(const Unit& u, std::int64_t rec) {
  // Dividing instead of multiplying keeps the test itself from overflowing, and (rec - 1) * recl +
  // recl then fits too. It needs a recl above 0. With recl 16, record 3 takes bytes 32 to 47.
  return rec >= 1 && rec <= std::numeric_limits<std::int64_t>::max() / u.recl;
}

// The checks come before the first change, so a refused record leaves the file and u.last as they
// were.
int do_write_direct(Unit& u, std::int64_t rec, OutItems items) {
  if (!is_direct(u)) return kErrWrongKind;
  if (u.read_only) return kErrWrite;
  if (!valid_record(u, rec)) return kErrRecordNumber;
  const std::size_t recl = static_cast<std::size_t>(u.recl);
  const std::size_t n = item_bytes(items);
  if (n > recl) return kErrRecordTooLong;
  const std::int64_t off = (rec - 1) * u.recl;
  u.last = LastOp::write;
  // The whole record is claimed, not just the n item bytes, because the zero fill behind them must
  // reach the file too.
  if (std::uint8_t* p = u.file.poke(off, recl)) {
    store_items(p, items);
    std::memset(p + n, 0, recl - n);
    return kIoOk;
  }
  // No pointer was given, as when the record crosses a page boundary: it is put together here and
  // write splits it by page.
  u.buffer.assign(recl, 0);
  store_items(u.buffer.data(), items);
  return u.file.write(off, u.buffer.data(), recl) ? kIoOk : kErrWrite;
}

int do_read_direct(Unit& u, std::int64_t rec, InItems items) {
  if (!is_direct(u)) return kErrWrongKind;
  if (!valid_record(u, rec)) return kErrRecordNumber;
  const std::size_t recl = static_cast<std::size_t>(u.recl);
  const std::int64_t off = (rec - 1) * u.recl;
  u.last = LastOp::read;
  // A record only partly in the file counts as end of file: with recl 16 and 40 bytes, record 3
  // would end at 48.
  if (off + u.recl > u.file.size()) return kIoEof;
  std::size_t avail = 0;
  const std::uint8_t* p = u.file.peek(off, avail);
  if (p == nullptr) return kErrRead;
  // The record is known to lie within the file, so a short avail means it runs on into the next
  // page and must be joined in the buffer.
  if (avail < recl) {
    u.buffer.resize(recl);
    if (u.file.read(off, u.buffer.data(), recl) != recl) return kErrRead;
    p = u.buffer.data();
  }
  return load_items(p, recl, items) ? kIoOk : kErrPastRecord;
}

}  // namespace
}  // namespace detail

int write_direct(int unit, std::int64_t rec, OutItems items, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::do_write_direct(*u, rec, items);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kWrite, unit);
}

int read_direct(int unit, std::int64_t rec, InItems items, Check check) {
  detail::Unit* u = detail::find_unit(unit);
  int rc = u == nullptr ? kErrNotOpen : detail::do_read_direct(*u, rec, items);
  return rc == kIoOk ? rc : detail::finish(rc, check, detail::kRead, unit);
}

}  // namespace kvx::numio
