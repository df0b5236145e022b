// The part of a store's access bracket that every store shares.
#include "services/base/posix_layer.h"
#include "services/files/record_file.h"
#include "services/stores/keyed_store_internal.h"

namespace kvx::keyed {

// Runs the shared file half of a store's access bracket on the module's StoreFile: opening,
// selecting, closing, recreating and reopening. The handle stays in file_ after a close, so reopen
// and recreate come back on the same one. No lock is taken or freed here.
Status StoreAccess::open_file(int handle) {
  const Status s = open_store_file(handle, file_.path, file_.mode);
  if (s == KF_OK) {
    file_.handle = handle;
    file_.open = true;
  }
  return s;
}

int StoreAccess::select_file(Status& status) const {
  if (status == KF_OK && fb_make_current(file_.handle) != KF_OK) status = KF_BADHANDLE;
  return status == KF_OK && file_.open ? 1 : 0;
}

Status StoreAccess::close_file() {
  // The count needs the open handle, so it is read before the close; the deletion waits until
  // after it.
  const bool empty = fb_record_count(file_.handle) == 0;
  const Status s = fbclose(file_.handle);
  file_.open = false;
  if (empty && !file_.put) posix::delete_file(file_.path);
  return s;
}

Status StoreAccess::close_and_delete_file(bool& deleted) {
  Status s = KF_OK;
  if (file_.open) s = fbclose(file_.handle);
  file_.open = false;
  deleted = posix::delete_file(file_.path);
  file_.put = false;
  return s;
}

Status StoreAccess::open_closed(int mode) {
  int h = file_.handle;
  file_.mode = mode;
  const Status s = fbopens(h, file_.path, mode);
  file_.open = s == KF_OK;
  if (file_.open) fb_make_current(file_.handle);
  return s;
}

Status StoreAccess::reopen() {
  if (!file_.open) return KF_NOTOPEN;
  fbclose(file_.handle);
  return open_closed(kModeUpdate);
}

Status StoreAccess::recreate() {
  if (!file_.open) return KF_NOTOPEN;
  fbclose(file_.handle);
  // The flag drops before the deletion; open_closed raises it again only if the new file opens.
  file_.open = false;
  posix::delete_file(file_.path);
  return open_closed(kModeCreate);
}

int StoreAccess::free_handle(Status& status) {
  const int handle = fbfree();
  if (handle >= 1) return handle;
  // Handles start at 1, so 0 can stand for none.
  status = KF_BADHANDLE;
  return 0;
}

}  // namespace kvx::keyed
