// Many web hosts on loopback for bench/external_bench.sh: host i listens on
// 127.0.0.(2 + i) at one port and answers every request after a fixed
// delay, as a distant server would. Runs until its standard input closes;
// then prints how many requests it answered.
//
//   web_hosts HOSTS DELAY_MS PORT

#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: web_hosts HOSTS DELAY_MS PORT\n");
    return 2;
  }
  const int hosts = std::atoi(argv[1]);
  const auto delay = std::chrono::milliseconds(std::atoi(argv[2]));
  const int port = std::atoi(argv[3]);
  std::atomic<long> answered{0};
  std::vector<std::unique_ptr<httplib::Server>> servers;
  std::vector<std::thread> threads;
  for (int i = 0; i < hosts; ++i) {
    auto server = std::make_unique<httplib::Server>();
    // A thread a connection: enough for a checker's few at once per host.
    server->new_task_queue = [] { return new httplib::ThreadPool(8); };
    server->set_keep_alive_timeout(2);
    server->Get(".*", [&](const httplib::Request& request,
                          httplib::Response& response) {
      std::this_thread::sleep_for(delay);
      ++answered;
      if (request.path == "/robots.txt") {
        response.status = 404;
        return;
      }
      response.set_content("<!DOCTYPE html><title>t</title><p id=x>page</p>",
                           "text/html");
    });
    const std::string address = "127.0.0." + std::to_string(2 + i);
    if (!server->bind_to_port(address, port)) {
      std::fprintf(stderr, "web_hosts: cannot listen on %s:%d\n",
                   address.c_str(), port);
      return 1;
    }
    httplib::Server* raw = server.get();
    threads.emplace_back([raw] { raw->listen_after_bind(); });
    servers.push_back(std::move(server));
  }
  std::printf("ready\n");
  std::fflush(stdout);
  char byte;
  while (read(STDIN_FILENO, &byte, 1) > 0) {
  }
  for (auto& server : servers) server->stop();
  for (auto& thread : threads) thread.join();
  std::fprintf(stderr, "web_hosts: %ld requests answered\n", answered.load());
  return 0;
}
