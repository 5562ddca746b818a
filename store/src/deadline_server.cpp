#include "deadline_server.h"

#include <algorithm>
#include <memory>

namespace plotnix::store {
namespace {

using Clock = std::chrono::steady_clock;

// When the connection the current worker serves was accepted.
thread_local Clock::time_point accepted_at;

// The worker pool, noting for each connection when it was accepted: a connection that waited
// in the queue has used up that much of its header deadline already.
class AcceptTimeQueue final : public httplib::TaskQueue {
 public:
  explicit AcceptTimeQueue(std::size_t threads) : pool_(threads) {}

  bool enqueue(std::function<void()> task) override {
    return pool_.enqueue([task = std::move(task), accepted = Clock::now()] {
      accepted_at = accepted;
      task();
    });
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  httplib::ThreadPool pool_;
};

// The connection's stream, whose reads wait no longer than the header deadline while the
// headers are being read, and the usual read timeout afterwards.
class HeaderDeadlineStream final : public httplib::Stream {
 public:
  HeaderDeadlineStream(httplib::detail::SocketStream& socket, Clock::time_point due,
                       std::chrono::microseconds read_timeout)
      : socket_(socket), due_(due), read_timeout_(read_timeout) {}

  void headers_read() {
    reading_headers_ = false;
    set_socket_timeout(read_timeout_);
  }
  bool headers_were_read() const { return !reading_headers_; }

  ssize_t read(char* ptr, std::size_t size) override {
    std::size_t buffered = 0;
    if (reading_headers_ && socket_.buffered_data(buffered) == nullptr) {
      const auto left = std::chrono::duration_cast<std::chrono::microseconds>(due_ - Clock::now());
      // Past the deadline a read still takes what has already arrived, without waiting.
      set_socket_timeout(std::clamp(left, std::chrono::microseconds(0), read_timeout_));
    }
    const auto result = socket_.read(ptr, size);
    error_ = socket_.get_error();
    return result;
  }

  bool is_readable() const override { return socket_.is_readable(); }
  bool wait_readable() const override { return socket_.wait_readable(); }
  bool wait_writable() const override { return socket_.wait_writable(); }
  bool is_peer_alive() const override { return socket_.is_peer_alive(); }
  ssize_t write(const char* ptr, std::size_t size) override { return socket_.write(ptr, size); }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    socket_.get_remote_ip_and_port(ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    socket_.get_local_ip_and_port(ip, port);
  }
  socket_t socket() const override { return socket_.socket(); }
  time_t duration() const override { return socket_.duration(); }
  void set_read_timeout(time_t sec, time_t usec) override {
    read_timeout_ = std::chrono::seconds(sec) + std::chrono::microseconds(usec);
    if (!reading_headers_) set_socket_timeout(read_timeout_);
  }
  const char* buffered_data(std::size_t& size) const override { return socket_.buffered_data(size); }
  void consume_buffered(std::size_t size) override { socket_.consume_buffered(size); }

 private:
  void set_socket_timeout(std::chrono::microseconds timeout) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timeout);
    socket_.set_read_timeout(static_cast<time_t>(seconds.count()),
                             static_cast<time_t>((timeout - seconds).count()));
  }

  httplib::detail::SocketStream& socket_;
  const Clock::time_point due_;
  std::chrono::microseconds read_timeout_;
  bool reading_headers_ = true;
};

}  // namespace

DeadlineServer::DeadlineServer(std::size_t threads, std::chrono::milliseconds header_deadline)
    : header_deadline_(header_deadline) {
  new_task_queue = [threads] { return new AcceptTimeQueue(threads); };
}

void DeadlineServer::set_request_setup(std::function<void(httplib::Request&)> setup) {
  setup_ = std::move(setup);
}

// The library's own connection loop, with the deadline stream in place of the plain one.
bool DeadlineServer::process_and_close_socket(socket_t sock) {
  std::string remote_addr;
  int remote_port = 0;
  httplib::detail::get_remote_ip_and_port(sock, remote_addr, remote_port);
  std::string local_addr;
  int local_port = 0;
  httplib::detail::get_local_ip_and_port(sock, local_addr, local_port);

  const auto read_timeout =
      std::chrono::seconds(read_timeout_sec_) + std::chrono::microseconds(read_timeout_usec_);
  bool first_request = true;
  const bool result = httplib::detail::process_server_socket_core(
      svr_sock_, sock, keep_alive_max_count_, keep_alive_timeout_sec_,
      [&](bool close_connection, bool& connection_closed) {
        // The loop calls back once a request's first byte has arrived.
        const auto due = (first_request ? accepted_at : Clock::now()) + header_deadline_;
        first_request = false;
        httplib::detail::SocketStream socket(sock, read_timeout_sec_, read_timeout_usec_,
                                             write_timeout_sec_, write_timeout_usec_);
        socket.set_readable_hint();
        HeaderDeadlineStream stream(socket, due, std::chrono::duration_cast<std::chrono::microseconds>(read_timeout));
        const bool answered = process_request(
            stream, remote_addr, remote_port, local_addr, local_port, close_connection,
            connection_closed, [&](httplib::Request& req) {
              stream.headers_read();
              if (setup_) setup_(req);
            });
        // Headers that never ended leave no trustworthy start for a next request.
        if (!stream.headers_were_read()) connection_closed = true;
        return answered;
      });
  httplib::detail::drain_and_close_socket(sock);
  return result;
}

}  // namespace plotnix::store
