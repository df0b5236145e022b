// Runs the error protocol and the fatal messages in a process of their own, so that tests can
// see what a stop writes to the console and the files and with which exit code.
//
// The arguments are a list of steps, each a keyword and a fixed number of values:
//   stamp <text>                       store the program identification
//   name <mode> <text>                 set_program_name
//   init <mode> | end | finish         the protocol
//   clock <y> <m> <d> <h> <min> <s>    the clock of the reports from now on
//   fatal <number> <text>              fatal_error
//   line <text>                        error_line
//   message <routine> <message> <n> <v1>...<vn>   fatal_message with n values
//   message_int <routine> <message> <v>           fatal_message_int
//   table <routine> <table> <max> <index>         check_table
//   opensq <name> <mode>               opensq on a free unit; shows " opensq" and the code
//   unformatted <name> <mode>          open_unformatted on a free unit; shows the status
//   say <text>                         a list-directed console record
//   stop                               the program stop
// Running out of steps returns from main.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "progsvc/numio/text_records.h"
#include "progsvc/protocol/error_protocol.h"
#include "progsvc/protocol/fatal_messages.h"
#include "progsvc/protocol/open_by_pattern.h"

namespace {

kvx::posix::LocalTime g_clock;

kvx::posix::LocalTime fixed_clock() { return g_clock; }

class Steps {
 public:
  Steps(int argc, char** argv) : args_(argv + 1, argv + argc) {}
  bool done() const { return next_ >= args_.size(); }
  std::string text() {
    if (done()) {
      std::fputs("protocol_probe: missing value\n", stderr);
      std::exit(99);
    }
    return args_[next_++];
  }
  int number() { return std::atoi(text().c_str()); }

 private:
  std::vector<std::string> args_;
  std::size_t next_ = 0;
};

void run_step(const std::string& op, Steps& s) {
  if (op == "stamp") {
    kvx::store_program_identification(s.text());
  } else if (op == "name") {
    const int mode = s.number();
    kvx::set_program_name(mode, s.text());
  } else if (op == "init") {
    kvx::init_error_protocol(s.number());
  } else if (op == "end") {
    kvx::end_error_protocol();
  } else if (op == "finish") {
    kvx::finish_program();
  } else if (op == "clock") {
    g_clock.year = s.number();
    g_clock.month = s.number();
    g_clock.day = s.number();
    g_clock.hour = s.number();
    g_clock.minute = s.number();
    g_clock.second = s.number();
    kvx::error_protocol_state().clock = &fixed_clock;
  } else if (op == "fatal") {
    const int number = s.number();
    kvx::fatal_error(number, s.text());
  } else if (op == "line") {
    kvx::error_line(s.text());
  } else if (op == "message" || op == "message_int") {
    const std::string routine = s.text();
    const std::string message = s.text();
    if (op == "message_int") kvx::fatal_message_int(routine, message, s.number());
    std::vector<std::int32_t> values(static_cast<std::size_t>(s.number()));
    for (auto& v : values) v = s.number();
    kvx::fatal_message(routine, message, values);
  } else if (op == "table") {
    const std::string routine = s.text();
    const std::string table = s.text();
    const int max = s.number();
    kvx::check_table(routine, table, max, s.number());
  } else if (op == "opensq") {
    const std::string name = s.text();
    const int mode = s.number();
    int code = -99;
    kvx::opensq(kvx::free_unit(), name, mode, code);
    kvx::numio::console_list({" opensq", code});
  } else if (op == "unformatted") {
    const std::string name = s.text();
    const int mode = s.number();
    int status = -99;
    kvx::open_unformatted(kvx::free_unit(), name, mode, status);
    kvx::numio::console_list({" unformatted", status});
  } else if (op == "say") {
    kvx::numio::console_list({s.text()});
  } else if (op == "stop") {
    kvx::numio::program_stop();
  } else {
    std::fprintf(stderr, "protocol_probe: unknown step %s\n", op.c_str());
    std::exit(99);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Steps steps(argc, argv);
  while (!steps.done()) {
    const std::string op = steps.text();
    run_step(op, steps);
  }
  return 0;
}
