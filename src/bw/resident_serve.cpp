/*
 * Starts a resident bw on one end of a socket pair and exchanges requests and answers with it over
 * the other end. start() hands the child its end and keeps ours, non-blocking, in the returned
 * object. exchange() sends the whole request, then feeds what arrives to an HttpAnswerReader until
 * the answer is complete; both halves wait in wait_ready(), which gives up once the ProgressWatch
 * is overdue. A failure marks the connection broken for good, so usable() turns false and later
 * exchanges are refused.
 */
#include "bw/resident_serve.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <string_view>

#include "bw/run_bw.h"

namespace vantle {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view SOCKET_HOSTNAME = "fd+connected://3";
static_assert(RESIDENT_SOCKET_FD == 3, "the hostname names the descriptor");

// Moves `fd` above the child's socket descriptor, close-on-exec.
int lifted(int fd) {
  if (fd > RESIDENT_SOCKET_FD) return fd;
  // Takes the lowest free descriptor from 4 up: ends 3 and 5 become 4 and 5. The old one is closed
  // even when this fails, so the caller owns only what is returned.
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, RESIDENT_SOCKET_FD + 1);
  ::close(fd);
  return moved;
}

int milliseconds_until(SteadyClock::time_point deadline) {
  // Rounded up, since 0.4 ms cut to 0 would make poll() spin. A deadline already past gives 1,
  // because poll() takes a negative time as no limit.
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 1, INT_MAX));
}

// Waits until `fd` is ready for `events`; false when serve is overdue or on
// error.
bool wait_ready(int fd, short events, ProgressWatch& progress) {
  for (;;) {
    if (progress.overdue() != ProgressWatch::Overdue::no) return false;
    pollfd watched{fd, events, 0};
    const int ready = ::poll(&watched, 1, milliseconds_until(progress.next_check()));
    // A hang-up or socket error also counts as ready; the send or recv that follows reports it. A
    // time-out or a signal goes round to ask overdue() again.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

}  // namespace

Result<std::unique_ptr<ResidentServe>> ResidentServe::start(std::span<const EnvPair> added_env) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::unexpected(
        command_error(ErrorKind::spawn_failed, "Failed to make a socket for bw"));
  }
  const int ours = lifted(ends[0]);
  const int theirs = lifted(ends[1]);
  if (ours < 0 || theirs < 0) {
    if (ours >= 0) ::close(ours);
    if (theirs >= 0) ::close(theirs);
    return std::unexpected(
        command_error(ErrorKind::spawn_failed, "Failed to make a socket for bw"));
  }
  const std::array<std::string_view, 5> args{"serve", "--hostname", SOCKET_HOSTNAME, "--port",
                                             SERVE_PORT};
  // Our copy of the child's end is closed whether or not the start worked: while it stayed open,
  // recv() would not see the stream end when serve dies.
  auto child = start_resident_bw(args, added_env, theirs);
  ::close(theirs);
  if (!child) {
    ::close(ours);
    return std::unexpected(child.error());
  }
  ::fcntl(ours, F_SETFL, ::fcntl(ours, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<ResidentServe>(new ResidentServe(std::move(*child), ours));
}

ResidentServe::~ResidentServe() {
  // Its connection gone, serve has nothing left to do; the signals follow.
  ::close(socket_);
  child_.stop();
}

bool ResidentServe::usable() const { return !broken_ && !child_.exited(); }

std::expected<HttpAnswer, std::string> ResidentServe::exchange(const SecretString& request,
                                                               ChildLimits limits,
                                                               std::size_t body_cap) {
  // Never reset: after a request given up halfway, a late answer could be taken for the next
  // request's.
  auto broken = [this](std::string why) {
    broken_ = true;
    return std::unexpected(std::move(why));
  };
  if (broken_) return broken("the connection to serve was lost before");
  // A new watch for each request, so time serve spent idle between requests does not count against
  // it.
  ProgressWatch progress(child_.pid(), limits);

  std::string_view unsent = request.view();
  while (!unsent.empty()) {
    if (!wait_ready(socket_, POLLOUT, progress)) return broken("serve took no request in time");
    const ssize_t sent = ::send(socket_, unsent.data(), unsent.size(), MSG_NOSIGNAL);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return broken("serve took no request: the connection is closed");
    }
    unsent.remove_prefix(static_cast<std::size_t>(sent));
    progress.saw_output();
  }

  HttpAnswerReader reader(body_cap);
  std::array<char, 64 * 1024> chunk;
  std::expected<HttpAnswer, std::string> result = std::unexpected(std::string());
  for (;;) {
    if (!wait_ready(socket_, POLLIN, progress)) {
      result = broken("serve did not answer in time");
      break;
    }
    const ssize_t count = ::recv(socket_, chunk.data(), chunk.size(), 0);
    if (count < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      result = broken("reading serve's answer failed");
      break;
    }
    if (count == 0) {
      result = broken("serve closed the connection");
      break;
    }
    progress.saw_output();
    const auto state = reader.feed(std::string_view(chunk.data(), static_cast<std::size_t>(count)));
    if (state == HttpAnswerReader::State::malformed) {
      result = broken(reader.fault());
      break;
    }
    if (state == HttpAnswerReader::State::complete) {
      // An answer that closes the connection is still returned; only the next exchange is refused.
      HttpAnswer answer = reader.take();
      if (answer.closes) broken_ = true;
      result = std::move(answer);
      break;
    }
  }
  // The read loop leaves by break, not return, so that each outcome passes this wipe of the
  // received bytes.
  wipe_bytes(chunk.data(), chunk.size());
  return result;
}

}  // namespace vantle
