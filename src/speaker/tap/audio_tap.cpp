/*
 * Drives PulseAudio through a threaded main loop that a Connection owns. Every public call starts
 * one deadline that all of its waits share. `zorvek_audio_open` connects, looks up the named sink
 * and falls back to the server's default sink, then keeps that sink's monitor source and rate in
 * the handle. `zorvek_audio_start` creates a mono float32 record stream on that monitor, waits for
 * it to become ready and checks the format the server granted. Its callbacks take the handle as
 * user data, pass samples on, and report a lost device once. `zorvek_audio_close` detaches the
 * callbacks, disconnects, and stops the loop thread.
 */
#include "speaker/tap/audio_tap.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <new>
#include <string>

namespace zorvek::speaker {

namespace {

// Converts milliseconds to microseconds, the unit of pa_rtclock_now: 3000 ms becomes 3,000,000 µs.
constexpr pa_usec_t kTimeoutUsec = static_cast<pa_usec_t>(kTapTimeoutMs) * 1000;
constexpr std::uint32_t kFragmentMs = 10;

// A threaded main loop with one connected context. Every wait on the loop ends at a deadline
// shared by the whole exchange (one public call), so a server that never answers turns into
// PA_ERR_TIMEOUT within kTapTimeoutMs instead of a hang.
class Connection {
 public:
  ~Connection() { teardown(); }

  // Connects with the client's default server; autospawn only when asked for.
  std::int32_t connect(bool allow_autospawn) {
    // The deadline is set before the loop exists, so creating the loop, connecting and waiting all
    // count toward one window.
    start_exchange();
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) return kTapNoMemory;
    // Here loop_ is allocated but started_ stays false, so teardown frees the loop without
    // stopping a thread that never ran.
    if (pa_threaded_mainloop_start(loop_) < 0) return PA_ERR_INTERNAL;
    started_ = true;
    // Once the loop thread runs, context calls and waits must hold the loop lock.
    pa_threaded_mainloop_lock(loop_);
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), "Zorvek");
    if (ctx_ == nullptr) {
      pa_threaded_mainloop_unlock(loop_);
      return kTapNoMemory;
    }
    pa_context_set_state_callback(ctx_, &Connection::on_context_state, this);
    const auto flags = allow_autospawn ? PA_CONTEXT_NOFLAGS : PA_CONTEXT_NOAUTOSPAWN;
    std::int32_t status = 0;
    if (pa_context_connect(ctx_, nullptr, flags, nullptr) < 0) {
      status = pa_context_errno(ctx_);
    } else {
      // Stops on READY and also on FAILED or TERMINATED, so a refused connection ends the wait at
      // once instead of at the deadline.
      const bool in_time = wait([this] {
        const auto s = pa_context_get_state(ctx_);
        return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
      });
      if (!in_time)
        status = PA_ERR_TIMEOUT;
      else if (pa_context_get_state(ctx_) != PA_CONTEXT_READY)
        status = error_or(PA_ERR_CONNECTIONREFUSED);
    }
    pa_threaded_mainloop_unlock(loop_);
    return status;
  }

  pa_threaded_mainloop* loop() const { return loop_; }
  pa_context* context() const { return ctx_; }
  void signal() { pa_threaded_mainloop_signal(loop_, 0); }
  // All waits in one public call share this deadline, so the up to three queries in open get 3 s
  // together, not 3 s each.
  void start_exchange() { deadline_ = pa_rtclock_now() + kTimeoutUsec; }

  // With the loop locked: waits until `done()` or the deadline; false on timeout.
  template <class Done>
  bool wait(Done done) {
    // Deadline lives on this stack frame, and the timer that points to it is freed before wait
    // returns.
    Deadline deadline{false, loop_};
    pa_time_event* timer = pa_context_rttime_new(ctx_, deadline_, &Connection::on_timer, &deadline);
    if (timer == nullptr) return done();
    while (!done() && !deadline.passed) pa_threaded_mainloop_wait(loop_);
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    // The final check lets a result that arrives together with the deadline still count as in
    // time.
    return done();
  }

  // With the loop locked: runs an operation to its end or the deadline (then cancels it).
  bool finish(pa_operation* op) {
    if (op == nullptr) return false;
    const bool in_time = wait([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
    // Cancelling keeps a late reply from running a callback on a SinkChoice, ServerDefaults or
    // DeviceList that lives on the caller's stack.
    if (!in_time) pa_operation_cancel(op);
    pa_operation_unref(op);
    return in_time;
  }

  std::int32_t error_or(std::int32_t fallback) const {
    // A context errno of 0 means nothing was recorded, so the caller's fallback is returned
    // instead.
    const int e = ctx_ != nullptr ? pa_context_errno(ctx_) : 0;
    return e != 0 ? e : fallback;
  }

  // With the loop unlocked. Stopping the loop joins its thread, so no callback runs afterwards.
  void teardown() {
    if (loop_ == nullptr) return;
    if (ctx_ != nullptr) {
      pa_threaded_mainloop_lock(loop_);
      // Clears whichever state callback is installed, whether Connection's own or on_context_lost,
      // so the disconnect's state changes reach neither.
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
      ctx_ = nullptr;
      pa_threaded_mainloop_unlock(loop_);
    }
    // Stopping joins the loop thread, so it must run with the lock released; teardown never holds
    // it at this point.
    if (started_) pa_threaded_mainloop_stop(loop_);
    pa_threaded_mainloop_free(loop_);
    loop_ = nullptr;
  }

 private:
  static void on_context_state(pa_context*, void* self) { static_cast<Connection*>(self)->signal(); }
  struct Deadline {
    bool passed;
    pa_threaded_mainloop* loop;
  };
  static void on_timer(pa_mainloop_api*, pa_time_event*, const timeval*, void* data) {
    auto* d = static_cast<Deadline*>(data);
    d->passed = true;
    pa_threaded_mainloop_signal(d->loop, 0);
  }

  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool started_ = false;
  pa_usec_t deadline_ = 0;
};

struct SinkChoice {
  bool answered = false;  // false: the server did not answer in time
  bool found = false;
  std::string monitor;
  std::uint32_t rate = 0;
  Connection* conn = nullptr;
};

struct ServerDefaults {
  bool done = false;
  std::string sink, source;
  Connection* conn = nullptr;
};

// The info is null when the query fails; done and signal still run so the waiter wakes.
void on_server_info(pa_context*, const pa_server_info* info, void* data) {
  auto* d = static_cast<ServerDefaults*>(data);
  if (info != nullptr) {
    d->sink = info->default_sink_name != nullptr ? info->default_sink_name : "";
    d->source = info->default_source_name != nullptr ? info->default_source_name : "";
  }
  d->done = true;
  d->conn->signal();
}

void on_sink_choice(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* c = static_cast<SinkChoice*>(data);
  // Keeps only the first sink that has a monitor source; later records are ignored.
  if (eol == 0 && info != nullptr && !c->found && info->monitor_source_name != nullptr) {
    c->found = true;
    c->monitor = info->monitor_source_name;
    c->rate = info->sample_spec.rate;
  }
  // Signals only at the end of the list, including an error end where eol < 0, because the wait
  // watches the operation's state.
  if (eol != 0) c->conn->signal();
}

// With the loop locked: the sink called `name`, if there is one.
SinkChoice find_sink(Connection& conn, const char* name) {
  SinkChoice c;
  c.conn = &conn;
  // A null operation also gives false through finish.
  c.answered = conn.finish(pa_context_get_sink_info_by_name(conn.context(), name, &on_sink_choice, &c));
  return c;
}

}  // namespace

// The handle owns its Connection, so the loop, the context and the stream share one lifetime.
struct AudioTapHandle {
  Connection conn;
  std::string monitor;
  std::uint32_t rate = 0;
  pa_stream* stream = nullptr;
  SampleCallback callback = nullptr;
  EndedCallback ended = nullptr;
  void* user_data = nullptr;
  // True from a successful start until close: only then is a stream that stops a lost device
  // (close's own disconnect and a failed start report otherwise).
  bool live = false;
};

namespace {

// Runs on the loop thread with the lock held and drains every readable fragment in one call; n is
// in bytes, so 1920 bytes give 480 samples.
void on_stream_read(pa_stream* s, std::size_t, void* data) {
  auto* h = static_cast<AudioTapHandle*>(data);
  const void* bytes = nullptr;
  std::size_t n = 0;
  while (pa_stream_readable_size(s) > 0) {
    // No data and no length means there is nothing to drop, so the function returns without
    // calling pa_stream_drop.
    if (pa_stream_peek(s, &bytes, &n) < 0 || n == 0) return;
    // A hole in the stream comes as no data with a length: skip it.
    if (bytes != nullptr && n >= sizeof(float))
      h->callback(h->user_data, static_cast<const float*>(bytes), n / sizeof(float));
    // Each successful peek, a hole included, must be dropped, or the next peek would return the
    // same fragment again.
    pa_stream_drop(s);
  }
}

void on_stream_state(pa_stream* s, void* data) {
  auto* h = static_cast<AudioTapHandle*>(data);
  const auto state = pa_stream_get_state(s);
  // Clearing live before calling ended means a stream failure and a context failure together
  // report only once.
  if (!PA_STREAM_IS_GOOD(state) && h->live && h->ended != nullptr) {
    h->live = false;
    h->ended(h->user_data);
  }
  // Wakes the wait in zorvek_audio_start that is watching for READY.
  h->conn.signal();
}

// This callback replaces Connection::on_context_state during start and keeps signalling, so waits
// still wake.
void on_context_lost(pa_context* c, void* data) {
  auto* h = static_cast<AudioTapHandle*>(data);
  if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && h->live && h->ended != nullptr) {
    h->live = false;
    h->ended(h->user_data);
  }
  h->conn.signal();
}

}  // namespace

std::int32_t zorvek_audio_open(const char* device_id, AudioTapHandle** handle, double* sample_rate) {
  auto* h = new (std::nothrow) AudioTapHandle;
  if (h == nullptr) return kTapNoMemory;
  // Opening never starts a sound server.
  if (std::int32_t status = h->conn.connect(false); status != 0) {
    delete h;
    return status;
  }
  pa_threaded_mainloop_lock(h->conn.loop());
  SinkChoice sink;
  // Answered without found stands for "no id given", so the default-sink path below runs.
  sink.answered = true;
  // An id that is unknown or names an input is not an error: the default output is used.
  if (device_id != nullptr && *device_id != '\0') sink = find_sink(h->conn, device_id);
  if (sink.answered && !sink.found) {
    ServerDefaults d;
    d.conn = &h->conn;
    sink.answered = h->conn.finish(pa_context_get_server_info(h->conn.context(), &on_server_info, &d));
    // When the server names no default sink, found stays false and open fails with kTapNoDevice.
    if (d.done && !d.sink.empty()) sink = find_sink(h->conn, d.sink.c_str());
  }
  // A lookup that went unanswered takes precedence over a device that was not found.
  const std::int32_t failure = !sink.answered ? h->conn.error_or(PA_ERR_TIMEOUT) : sink.found ? 0 : kTapNoDevice;
  pa_threaded_mainloop_unlock(h->conn.loop());
  // Deleting the handle runs Connection's destructor, which tears the connection down; the lock
  // was released just before.
  if (failure != 0) {
    delete h;
    return failure;
  }
  h->monitor = sink.monitor;
  h->rate = sink.rate;
  *handle = h;
  *sample_rate = static_cast<double>(sink.rate);
  return 0;
}

std::int32_t zorvek_audio_start(AudioTapHandle* h, SampleCallback callback, EndedCallback ended, void* user_data) {
  // h->stream stays set after a failed start too, so any second start on a handle gets
  // PA_ERR_BADSTATE.
  if (h == nullptr || h->stream != nullptr) return PA_ERR_BADSTATE;
  pa_sample_spec format{PA_SAMPLE_FLOAT32LE, h->rate, 1};
  // pa_sample_spec_valid rejects, for example, a sink rate of 0.
  if (!pa_sample_spec_valid(&format)) return kTapBadFormat;
  h->callback = callback;
  h->ended = ended;
  h->user_data = user_data;

  h->conn.start_exchange();
  pa_threaded_mainloop_lock(h->conn.loop());
  std::int32_t status = 0;
  h->stream = pa_stream_new(h->conn.context(), "Zorvek system audio", &format, nullptr);
  if (h->stream == nullptr) {
    status = h->conn.error_or(kTapNoMemory);
  } else {
    // The callbacks are installed before connecting so the move to READY wakes the wait below.
    pa_stream_set_state_callback(h->stream, &on_stream_state, h);
    pa_stream_set_read_callback(h->stream, &on_stream_read, h);
    pa_context_set_state_callback(h->conn.context(), &on_context_lost, h);
    // The server's default fragment is seconds long; ask for ~10 ms so speech arrives promptly.
    pa_buffer_attr attr{};
    // (uint32_t)-1 asks for the server's default maximum length.
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // At 48000 Hz, mono float32, 10 ms is 10,000 µs, which is 1920 bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragmentMs * 1000, &format));
    // Never follow the stream to another source: recording a microphone instead of the chosen
    // output would be wrong, so a vanished device ends the capture.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(h->stream, h->monitor.c_str(), &attr, flags) < 0) {
      status = h->conn.error_or(PA_ERR_UNKNOWN);
    } else {
      const bool in_time = h->conn.wait([h] {
        const auto s = pa_stream_get_state(h->stream);
        return s == PA_STREAM_READY || !PA_STREAM_IS_GOOD(s);
      });
      if (!in_time)
        status = PA_ERR_TIMEOUT;
      else if (pa_stream_get_state(h->stream) != PA_STREAM_READY)
        status = h->conn.error_or(PA_ERR_UNKNOWN);
      else {
        const pa_sample_spec* got = pa_stream_get_sample_spec(h->stream);
        // The stream reports the sample spec the server actually granted, and anything other than
        // mono float32 is refused.
        if (got == nullptr || got->format != PA_SAMPLE_FLOAT32LE || got->channels != 1) status = kTapBadFormat;
      }
    }
    h->live = status == 0;
  }
  pa_threaded_mainloop_unlock(h->conn.loop());
  return status;
}

void zorvek_audio_close(AudioTapHandle* h) {
  if (h == nullptr) return;
  if (h->stream != nullptr) {
    pa_threaded_mainloop_lock(h->conn.loop());
    // Clearing live first keeps the state changes caused by this disconnect from being reported as
    // a lost device.
    h->live = false;
    pa_stream_set_read_callback(h->stream, nullptr, nullptr);
    pa_stream_set_state_callback(h->stream, nullptr, nullptr);
    pa_stream_disconnect(h->stream);
    pa_stream_unref(h->stream);
    h->stream = nullptr;
    pa_threaded_mainloop_unlock(h->conn.loop());
  }
  // Teardown also clears on_context_lost and joins the loop thread; only after that can h be
  // freed.
  h->conn.teardown();
  delete h;
}

namespace {

struct DeviceList {
  DeviceCallback callback;
  void* user_data;
  std::string default_name;
  Connection* conn;
  bool failed = false;
};

void emit_device(DeviceList* l, const char* name, const char* description) {
  if (name == nullptr) return;
  // An empty or missing description is shown as "Unknown Device".
  const char* label = description != nullptr && *description != '\0' ? description : "Unknown Device";
  l->callback(l->user_data, name, label, l->default_name == name);
}

void on_sink(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* l = static_cast<DeviceList*>(data);
  if (eol == 0 && info != nullptr) emit_device(l, info->name, info->description);
  // A negative eol means the listing failed partway through; the devices already emitted stay
  // emitted.
  if (eol < 0) l->failed = true;
  if (eol != 0) l->conn->signal();
}

void on_source(pa_context*, const pa_source_info* info, int eol, void* data) {
  auto* l = static_cast<DeviceList*>(data);
  // A monitor source records what a sink plays: not an input device.
  if (eol == 0 && info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX)
    emit_device(l, info->name, info->description);
  if (eol < 0) l->failed = true;
  if (eol != 0) l->conn->signal();
}

}  // namespace

std::int32_t zorvek_audio_devices(bool is_input, DeviceCallback callback, void* user_data) {
  Connection conn;
  if (std::int32_t status = conn.connect(false); status != 0) return status;
  pa_threaded_mainloop_lock(conn.loop());
  std::int32_t status = 0;
  ServerDefaults d;
  d.conn = &conn;
  // The default name comes first so that each emitted device can be marked is_default.
  if (!conn.finish(pa_context_get_server_info(conn.context(), &on_server_info, &d)) || !d.done) {
    status = conn.error_or(PA_ERR_TIMEOUT);
  } else {
    DeviceList list{callback, user_data, is_input ? d.source : d.sink, &conn};
    pa_operation* op = is_input ? pa_context_get_source_info_list(conn.context(), &on_source, &list)
                                : pa_context_get_sink_info_list(conn.context(), &on_sink, &list);
    if (!conn.finish(op))
      status = conn.error_or(PA_ERR_TIMEOUT);
    else if (list.failed)
      status = conn.error_or(PA_ERR_UNKNOWN);
  }
  pa_threaded_mainloop_unlock(conn.loop());
  return status;
}

// The Connection's destructor disconnects when the function returns, so this only probes the
// server.
std::int32_t zorvek_audio_reach_server() {
  Connection conn;
  return conn.connect(false);
}

std::int32_t zorvek_audio_start_server() {
  Connection conn;
  return conn.connect(true);
}

}  // namespace zorvek::speaker
