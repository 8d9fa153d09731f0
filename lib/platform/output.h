#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/platform/os.h"
#include "lib/util/error.h"

namespace qm::platform {

// A buffered standard stream that remembers its first write error. After an
// error nothing more is written, so a failing output ends in one clear report
// instead of a stream of partial writes.
//
// Two kinds of writers share it: the results of the run (Write, Put), which
// may build a line in several pieces, and whole lines from any thread (log
// lines, WriteLine). A whole line never lands inside a result line: while
// the results have a line open, it is held and goes out right after the line
// end that closes it, or at the final flush.
class Output {
 public:
  // send writes bytes through to the stream (all of them, or an error).
  // finish, when there is one, is called once everything is sent at the end
  // of the run (FlushAll): a sink that holds bytes back (the console writer
  // keeps a character that a flush cut in two) lets them out.
  using SendFn = std::function<Error(std::string_view)>;
  using FinishFn = std::function<Error()>;
  Output(size_t capacity, SendFn send, FinishFn finish = nullptr)
      : send_(std::move(send)), finish_(std::move(finish)), capacity_(capacity) {
    buf_.reserve(capacity);
    sending_.reserve(capacity);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Result bytes.
  void Write(std::string_view data);
  void Put(char c) { Write(std::string_view(&c, 1)); }

  // One whole line, ending in a line feed, sent at once (after the results
  // already buffered) unless a result line is open.
  void WriteLine(std::string_view line);

  // Sends what is buffered; lines held for an open result line stay held.
  void Flush();
  // Sends everything, held lines included, and finishes the sink: for the
  // end of the run.
  void FlushAll();

  Error error() const {
    std::lock_guard<std::mutex> lock(send_mu_);
    return error_;
  }

 private:
  using Lock = std::unique_lock<std::mutex>;
  // Both may let go of the state lock while bytes go out (see Send).
  void AppendLocked(std::string_view data, Lock& state);
  void FlushLocked(Lock& state);
  void Send(std::string_view data, Lock& state);
  void ReleaseHeld(Lock& state);

  // The state lock guards the buffer and the line state. A second lock is
  // held while bytes go out, and the state lock is let go meanwhile: a write
  // to a slow reader may block for long, and a log line from another thread
  // must still find out that a result line is open and be held, rather than
  // wait for the lock until the run is over and be lost at exit.
  mutable std::mutex mu_;
  mutable std::mutex send_mu_;
  SendFn send_;
  FinishFn finish_;
  size_t capacity_;
  std::string buf_;
  std::string sending_;     // guarded by send_mu_
  bool line_open_ = false;  // the last result byte was not a line feed
  std::string held_;        // whole lines waiting for the open line to end
  Error error_;             // guarded by send_mu_
};

// The process's standard output (buffered) and standard error (flushed by
// the callers after each message).
Output& Stdout();
Output& Stderr();

// Where the bytes of a standard stream go, one side for each system
// (output_posix.cc, output_win32.cc): the stream itself, byte for byte; on
// Windows, a stream that is a console gets the text in UTF-16 instead, which
// the console shows whatever its code page.
struct StreamSink {
  Output::SendFn send;
  Output::FinishFn finish;
};
StreamSink StdStreamSink(StdStream stream);

// The sink of a stream that takes UTF-16 text (a Windows console): the bytes
// are converted piece by piece, a character that a flush cut in two waits
// for its rest, and write_wide writes the text (all of it, or an error).
using WideWriteFn = std::function<Error(std::u16string_view text)>;
StreamSink WideTextSink(WideWriteFn write_wide);

}  // namespace qm::platform
