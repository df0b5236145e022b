// Item encodings inside unformatted records: the host's little-endian IEEE layout, copied
// byte for byte.
#include <bit>
#include <cstring>
#include <limits>
#include <string>

#include "progsvc/numio/numeric_io_internal.h"

namespace kvx::numio {

static_assert(std::endian::native == std::endian::little, "items are stored little-endian");
static_assert(std::numeric_limits<float>::is_iec559 && sizeof(float) == 4, "REAL is IEEE single");
static_assert(std::numeric_limits<double>::is_iec559 && sizeof(double) == 8,
              "DOUBLE PRECISION is IEEE double");

std::size_t OutItem::bytes() const { return detail::element_size(kind_) * count_; }

std::size_t InItem::bytes() const { return is_string_ ? 0 : detail::element_size(kind_) * count_; }

namespace detail {

bool load_string(const std::uint8_t*& src, const std::uint8_t* end, const InItem& item) {
  // A std::string in an unformatted record takes its current length as the field.
  auto* s = static_cast<std::string*>(item.data());
  const std::size_t n = s->size();
  if (n > static_cast<std::size_t>(end - src)) return false;
  s->assign(reinterpret_cast<const char*>(src), n);
  src += n;
  return true;
}

}  // namespace detail
}  // namespace kvx::numio
