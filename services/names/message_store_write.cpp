// Writing a store back to its file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "services/base/posix_layer.h"
#include "services/names/message_store.h"
#include "services/names/message_store_internal.h"

namespace kvx {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// A fresh file beside the target, written first and then renamed over the target in one
// rename(), so that the target is never half written and two writers never share a scratch
// file.
class ScratchFile {
 public:
  explicit ScratchFile(const std::string& target) : target_(target) {
    std::size_t slash = target.find_last_of("/\\");
    std::string dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    // A name of our own beside the target, created here alone (O_EXCL).
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      name_ = dir + ".messages." + std::to_string(posix::own_pid()) + "." + std::to_string(attempt);
      fd = posix::open_fd(name_, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return;
    created_ = true;
    // The file gets the target's permissions (a new target those of a plain new file).
    struct stat st;
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
      mode = st.st_mode & 07777;
    } else {
      mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    ::fchmod(fd, mode);
    file_.reset(posix::stream_on(fd, "w"));
    if (!file_) posix::close_fd(fd);
  }
  ~ScratchFile() {
    if (!committed_ && created_) {
      file_.reset();
      posix::delete_file(name_);
    }
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::FILE* get() const { return file_.get(); }
  const std::string& name() const { return name_; }

  // Closes and renames over the target; false when anything failed.
  bool commit() {
    bool ok = std::ferror(file_.get()) == 0;
    ok = std::fclose(file_.release()) == 0 && ok;
    if (!ok) return false;
    if (!posix::rename_file(name_, target_)) return false;
    committed_ = true;
    return true;
  }

 private:
  std::string target_;
  std::string name_;
  bool created_ = false;  // name_ is a file this object made
  FilePtr file_;
  bool committed_ = false;
};

// The item of a slot that store_parameters writes for `file_name`, or -1.
std::int32_t item_to_write(const MessageStore& store, std::int32_t item,
                           const std::string& file_name) {
  ItemHeader h = item_header(store, item);
  if (h.origin < 0) {
    bool live = (h.flags & kItemProgramSet) && !(h.flags & kItemRemoved);
    return live ? item : -1;
  }
  for (; item >= 0; item = item_header(store, item).previous) {
    ItemHeader older = item_header(store, item);
    if (older.origin < 0 || (older.flags & kItemRemoved)) continue;
    if (store_text(store, older.origin) == file_name) return item;
  }
  return -1;
}

Status write_store(MessageStore* store, const std::string& file_name, bool parameters) {
  if (store == nullptr) return KF_FAIL;
  ScratchFile out(file_name);
  if (out.get() == nullptr) {
    kvx_fatal(("Store messages : error opening file '" + out.name() + "'").c_str());
  }
  std::int32_t origin = -1;
  if (parameters) {
    origin = add_string(*store, file_name);
    if (origin < 0) return KF_FAIL;
  }
  int line = 0;
  for (const StoreSection& sec : store->sections) {
    bool section_written = false;
    auto write_section = [&] {
      std::fprintf(out.get(), "[%s]\n", sec.name.c_str());
      ++line;
      section_written = true;
    };
    if (!parameters) write_section();
    for (std::int32_t slot : sec.slots) {
      std::int32_t item = parameters ? item_to_write(*store, slot, file_name) : slot;
      if (item < 0) continue;
      if (!section_written) write_section();
      std::fprintf(out.get(), "%s\n", collapse_references(store_text(*store, item)).c_str());
      ++line;
      ItemHeader h = item_header(*store, item);
      if (parameters) h.origin = origin;
      h.line = static_cast<std::uint16_t>(line);
      set_item_header(*store, item, h);
    }
  }
  return out.commit() ? KF_OK : KF_FAIL;
}

}  // namespace

Status store_parameters(MessageStore* store, const std::string& file_name) {
  return write_store(store, file_name, true);
}

Status store_messages(MessageStore* store, const std::string& file_name) {
  return write_store(store, file_name, false);
}

}  // namespace kvx
