// Test helper: makes a fixed sequence of file calls through the POSIX layer in the current
// directory and prints one line per call, "<call> ok" or "<call> <errno name>", so that a test
// can see which call a fault plan from the environment failed.
//   1 open a (create)  2 write a  3 close a  4 rename a -> b  5 open b (stream)  6 read b
//   7 close b  8 unlink b
#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "services/base/posix_layer.h"

namespace {

void say(const char* call, bool ok) {
  const char* why = errno == EIO ? "EIO" : errno == ENOSPC ? "ENOSPC" : "other";
  std::printf("%s %s\n", call, ok ? "ok" : why);
  std::fflush(stdout);
}

}  // namespace

int main() {
  namespace posix = kvx::posix;
  const int fd = posix::open_fd("a", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  say("open", fd >= 0);
  say("write", fd >= 0 && posix::write_fd(fd, "bytes", 5) == 5);
  say("close", fd >= 0 && posix::close_fd(fd) == 0);
  say("rename", posix::rename_file("a", "b"));
  std::FILE* f = posix::open_stream("b", "rb");
  say("open", f != nullptr);
  char buf[8] = {};
  say("read", f != nullptr && std::fread(buf, 1, 5, f) == 5 && std::ferror(f) == 0);
  say("close", f != nullptr && std::fclose(f) == 0);
  say("unlink", posix::delete_file("b"));
  return 0;
}
