#ifndef TARNWELL_EXTERNAL_HOST_SCHEDULE_H_
#define TARNWELL_EXTERNAL_HOST_SCHEDULE_H_

// When each request may go: no more than a few at once to one host, a
// pause between one host's requests, a limit on all of them together.

#include <chrono>
#include <cstddef>
#include <optional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

namespace external {

class HostSchedule {
 public:
  using Clock = std::chrono::steady_clock;

  struct Limits {
    int per_host = 2;  // requests at once to one host
    // From the end of a request to the next one in its place.
    std::chrono::milliseconds interval{100};
    int connections = 64;  // requests at once, all hosts together
  };
  explicit HostSchedule(Limits limits) : limits_(limits) {}

  // Job `job` (the caller's number) for `host`, to start no sooner than
  // `not_before`.
  void Add(const std::string& host, std::size_t job,
           Clock::time_point not_before = {});

  struct Start {
    std::size_t job;
    std::size_t host;  // for Finished and Hold
  };
  // The next job that may start at `now`, now counted as running; none
  // when every job waits.
  std::optional<Start> Take(Clock::time_point now);

  // A job of `host` ended at `now`: its place frees after the interval.
  void Finished(std::size_t host, Clock::time_point now);
  // The host asked for a pause: none of its jobs starts before `until`.
  void Hold(std::size_t host, Clock::time_point until);

  // When a waiting job may start next; nullopt when none waits, or all
  // wait for a running one to end (as every one does at the limit on
  // connections).
  std::optional<Clock::time_point> NextStart() const;

  std::size_t running() const { return running_; }
  // Hosts with jobs that have not started.
  std::size_t HostsWaiting() const { return waiting_hosts_.size(); }

 private:
  struct Host {
    std::queue<std::size_t> jobs;
    // When each place not running a job may start one.
    std::vector<Clock::time_point> free_places;
    bool listed = false;  // in waiting_hosts_
    Clock::time_point held_until{};
  };
  struct Delayed {
    Clock::time_point when;
    std::size_t host;
    std::size_t job;
    bool operator>(const Delayed& other) const { return when > other.when; }
  };

  std::size_t HostOf(const std::string& name);
  void Queue(std::size_t host, std::size_t job);
  void ReleaseDelayed(Clock::time_point now);
  // The earliest free place of `host`, or none while all are running.
  std::optional<Clock::time_point> FirstFree(const Host& host) const;

  Limits limits_;
  std::unordered_map<std::string, std::size_t> host_ids_;
  std::vector<Host> hosts_;
  std::vector<std::size_t> waiting_hosts_;
  std::size_t cursor_ = 0;  // where Take looks first: hosts take turns
  std::priority_queue<Delayed, std::vector<Delayed>, std::greater<>> delayed_;
  std::size_t running_ = 0;
};

}  // namespace external

#endif  // TARNWELL_EXTERNAL_HOST_SCHEDULE_H_
