/*
 * Deletes one file after expanding its name, turning to the directory-list resolver when the
 * expansion holds a comma.
 */
#include "services/names/delete_by_pattern.h"

#include <string>

#include "services/base/posix_layer.h"
#include "services/base/text_field.h"
#include "services/names/name_expansion.h"
#include "services/names/name_resolver.h"

namespace kvx {

Status kfbdel(std::string_view name) {
  std::string text(field::text_of(name));
  if (text.size() > kDeleteNameField) return KF_SMALL;
  Status status = normalise_name(text, kDeleteNameField);
  // Only KF_SMALL stops here. KF_UNDEFINED goes on, because text then holds the replacement name
  // to delete, and the status is returned after the deletion.
  if (status == KF_SMALL) return status;
  if (text.find(',') != std::string::npos) {
    std::string resolved;
    Status s = resolve_name_field(name, resolved, kDeleteNameField, process_names());
    if (s == KF_UNDEFINED && resolved.find(',') == std::string::npos) s = KF_OK;
    if (s != KF_OK) return s;
    status = s;
    text = resolved;
  }
  if (!posix::delete_file(std::string(field::text_of(text)))) return KF_NOFILE;
  return status;
}

void kfbdel(std::string_view name, int& status) { status = kfbdel(name); }

}  // namespace kvx
