// Lock files: a guard between processes for a shared file, as a lock file beside it.
//
// A process takes a lock by creating the lock file exclusively and writing its process id into
// it: the id as unsigned decimal text ("%lu") and one NUL, nothing else. The file is never
// rewritten after its creation; its modification time (whole seconds) is the lock's time stamp.
// The lock is released by deleting the file, which happens only while it still holds our own
// process id. A lock whose time stamp stays unchanged for 10 seconds while a process waits for
// it is taken as stale: the waiter removes it and takes the lock. Waits poll every 200 ms.
//
// A process id read from a lock file is the decimal number at the start of its text, compared as
// a number. Texts read from a lock file are bounded and terminated.
//
// Verbose mode (off at start; nothing in the system sets it) prints the module's messages on
// standard output. Progress callbacks (none set at start) are called at most once a second
// during a wait, and once at its end with minus the status; a non-zero answer aborts the wait.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kvx {

// Seconds a lock must stay unchanged before a waiter takes it as stale.
inline constexpr std::int64_t kLockStaleSeconds = 10;
// Seconds after the acquire time within which a lock file still counts as ours (lock_held).
inline constexpr std::int64_t kLockHeldSeconds = 6;
// Seconds between two attempts of a wait.
inline constexpr double kLockPollSeconds = 0.2;
// Characters of a name that the acquire and the release use.
inline constexpr std::size_t kLockNameMax = 256;

// Outcomes of lock_acquire.
inline constexpr int kLockTaken = 0;
inline constexpr int kLockTakenStale = 1;  // taken after a stale lock was removed
inline constexpr int kLockGivenUp = 2;
inline constexpr int kLockAborted = 3;  // by the callback

// Outcomes of lock_release.
inline constexpr int kLockDeleted = 1;
inline constexpr int kLockNotDeleted = 2;

// Outcomes of lock_wait_free.
inline constexpr int kWaitGone = 0;
inline constexpr int kWaitRemoved = 1;  // removed at the time-out
inline constexpr int kWaitNotRemoved = 2;
inline constexpr int kWaitAborted = 3;

// Called as callback(lock name, seconds); returns 0 to go on, anything else to abort.
using LockCallback = std::function<int(const std::string& name, std::int64_t seconds)>;

// One attempt: 0 the lock is ours (just created, or it holds our process id); -1 held by
// another process (or unreadable); -2 the creation failed for another reason, or our id could
// not be written into the new file (which is then removed).
int lock_try(std::string_view name);

// Waits until the lock is taken or given up. Returns the lock file's modification time when the
// wait ended (0 when unknown); `status` gets kLockTaken, kLockTakenStale, kLockGivenUp (a lock
// that cannot be created or removed) or kLockAborted.
std::int64_t lock_acquire(std::string_view name, int& status);

// The lock file's modification time when it holds that process id, else 0.
std::int64_t lock_verify(std::string_view name, long pid);

// Deletes the lock file when it holds our process id: kLockDeleted, else kLockNotDeleted.
int lock_release(std::string_view name);

// 1 when a lock taken at `time` (from lock_acquire) is still in place: its file exists with a
// modification time less than 6 seconds after `time`; 0 otherwise and for time 0.
int lock_held(std::string_view name, std::int64_t time);

// Waits until the file no longer exists; at the time-out (negative: 10 seconds) it is deleted.
// kWaitGone, kWaitRemoved, kWaitNotRemoved or kWaitAborted.
int lock_wait_free(std::string_view name, std::int64_t timeout_seconds);

// Progress callbacks of lock_acquire and lock_wait_free (an empty function: none).
void lock_set_callback(LockCallback callback);
void lock_set_wait_callback(LockCallback callback);
void lock_verbose(int on);

// Forgets both callbacks and switches verbose off, for tests.
void reset_lock_for_tests();

}  // namespace kvx
