// Item encodings inside unformatted records: the host's little-endian IEEE layout, copied
// byte for byte.
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "progsvc/numio_internal.h"

namespace kvx::numio {

// The routines below copy memory without swapping bytes, so a big-endian build must stop here
// instead of producing records in another layout.
static_assert(std::endian::native == std::endian::little, "items are stored little-endian");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "REAL is IEEE single");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "DOUBLE PRECISION is IEEE double");

namespace {

// The final return covers a kind value that matches no case.
std::size_t element_size(ItemKind kind) {
  switch (kind) {
    case ItemKind::i16:
      return 2;
    case ItemKind::i32:
    case ItemKind::r32:
      return 4;
    case ItemKind::r64:
      return 8;
    case ItemKind::text:
      return 1;
  }
  return 1;
}

}  // namespace

std::size_t OutItem::bytes() const { return element_size(kind_) * count_; }

// A string counts as 0 here, so the total of item_bytes for input leaves strings out; load_items
// uses their current size instead.
std::size_t InItem::bytes() const { return is_string_ ? 0 : element_size(kind_) * count_; }

namespace detail {

std::size_t item_bytes(OutItems items) {
  std::size_t n = 0;
  for (const OutItem& it : items) n += it.bytes();
  return n;
}

std::size_t item_bytes(InItems items) {
  std::size_t n = 0;
  for (const InItem& it : items) n += it.bytes();
  return n;
}

// The caller provides at least item_bytes(items) bytes at dst; nothing is checked here. Empty
// items skip memcpy, which may not be given a null pointer even for zero bytes.
void store_items(std::uint8_t* dst, OutItems items) {
  for (const OutItem& it : items) {
    std::size_t n = it.bytes();
    if (n != 0) std::memcpy(dst, it.data(), n);
    dst += n;
  }
}

// Returns false at the first item that does not fit, with earlier items already overwritten: two
// i32 and len 6 fill the first, then 4 > 2 fails. Unused bytes at the end are accepted.
bool load_items(const std::uint8_t* src, std::size_t len, InItems items) {
  std::size_t at = 0;
  for (const InItem& it : items) {
    std::size_t n = it.bytes();
    if (it.is_string()) {
      // A std::string in an unformatted record takes its current length as the field.
      auto* s = static_cast<std::string*>(it.data());
      n = s->size();
      if (n > len - at) return false;
      s->assign(reinterpret_cast<const char*>(src + at), n);
    } else {
      // Since at never exceeds len, the subtraction cannot wrap around.
      if (n > len - at) return false;
      if (n != 0) std::memcpy(it.data(), src + at, n);
    }
    at += n;
  }
  return true;
}

}  // namespace detail
}  // namespace kvx::numio
