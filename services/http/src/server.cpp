/*
 * Binds a listener, accepts connections in a chain of asynchronous calls and runs them on a few
 * threads that share one I/O context. Each accepted socket gets its own strand, so its handlers
 * don't overlap while different connections run in parallel. The acceptor has a strand too, and
 * stop() closes it there rather than from the calling thread.
 */
#include "http/server.h"

#include <cstdio>
#include <exception>
#include <future>
#include <system_error>

#include <boost/asio/steady_timer.hpp>

#include "http/detail/connection.h"
#include "http/detail/server_core.h"

namespace orvik::http {

namespace net = boost::asio;
using tcp = net::ip::tcp;

Server::Server(Router router, ServerOptions options)
    : core_(std::make_unique<detail::ServerCore>(std::move(router), std::move(options))),
      acceptor_(net::make_strand(io_)),
      work_(net::make_work_guard(io_)) {
  const ServerOptions& opts = core_->options;
  boost::system::error_code error;
  auto address = net::ip::make_address(opts.address, error);
  tcp::endpoint endpoint(address, opts.port);
  // Each step runs only if the ones before succeeded, so `error` keeps the first failure for the
  // throw below, which comes before any thread exists to join.
  if (!error) acceptor_.open(endpoint.protocol(), error);
  if (!error) acceptor_.set_option(net::socket_base::reuse_address(true), error);
  if (!error) acceptor_.bind(endpoint, error);
  if (!error) acceptor_.listen(net::socket_base::max_listen_connections, error);
  if (!error) port_ = acceptor_.local_endpoint(error).port();
  if (error) {
    const bool v6 = opts.address.find(':') != std::string::npos;
    throw std::system_error(
        std::error_code(error.value(), std::system_category()),
        "cannot listen on " + (v6 ? "[" + opts.address + "]" : opts.address) + ":" + std::to_string(opts.port));
  }
  accept();
  int count = opts.threads < 1 ? 1 : opts.threads;
  for (int i = 0; i < count; ++i) {
    threads_.emplace_back([this] {
      // An exception leaves run() but doesn't stop the context, so the thread enters it again; a
      // normal return ends the thread.
      for (;;) {
        try {
          io_.run();
          return;
        } catch (const std::exception& failure) {
          // A handler's own failure; the server goes on.
          std::fprintf(stderr, "http server: %s\n", failure.what());
        }
      }
    });
  }
}

Server::~Server() { stop(); }

void Server::accept() {
  acceptor_.async_accept(net::make_strand(io_), [this](boost::system::error_code error, tcp::socket socket) {
    if (error == net::error::operation_aborted || !acceptor_.is_open()) return;
    if (error) {
      // Out of descriptors and the like: wait a little instead of spinning.
      auto timer = std::make_shared<net::steady_timer>(acceptor_.get_executor(), std::chrono::milliseconds(100));
      // The lambda holds the timer, which would cancel its wait if destroyed.
      timer->async_wait([this, timer](boost::system::error_code) {
        if (acceptor_.is_open()) accept();
      });
      return;
    }
    boost::system::error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    auto connection = std::make_shared<detail::Connection>(std::move(socket), *core_);
    // A connection that is not adopted also ends the accept chain, since accept() is not called
    // again.
    if (!core_->adopt(connection)) return;
    connection->start();
    accept();
  });
}

void Server::stop() {
  if (stopped_) return;
  stopped_ = true;
  std::promise<void> closed;
  net::post(acceptor_.get_executor(), [this, &closed] {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    closed.set_value();
  });
  closed.get_future().wait();
  // The I/O threads must still be running here so that connections can finish; stopping the
  // context first would leave their work undone.
  core_->shut_all_and_wait();
  work_.reset();
  io_.stop();
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  // Runs after the join, when no I/O thread is left to use what the core holds.
  core_->release_all();
}

}  // namespace orvik::http
