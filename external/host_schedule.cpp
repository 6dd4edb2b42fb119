#include "external/host_schedule.h"

#include <algorithm>

namespace external {

std::size_t HostSchedule::HostOf(const std::string& name) {
  const auto [found, added] = host_ids_.try_emplace(name, hosts_.size());
  if (added) {
    hosts_.emplace_back();
    hosts_.back().free_places.assign(static_cast<std::size_t>(limits_.per_host),
                                     Clock::time_point{});
  }
  return found->second;
}

void HostSchedule::Queue(std::size_t host, std::size_t job) {
  Host& h = hosts_[host];
  h.jobs.push(job);
  if (!h.listed) {
    h.listed = true;
    waiting_hosts_.push_back(host);
  }
}

void HostSchedule::Add(const std::string& host, std::size_t job,
                       Clock::time_point not_before) {
  const std::size_t id = HostOf(host);
  if (not_before > Clock::time_point{}) {
    delayed_.push({not_before, id, job});
  } else {
    Queue(id, job);
  }
}

void HostSchedule::ReleaseDelayed(Clock::time_point now) {
  while (!delayed_.empty() && delayed_.top().when <= now) {
    Queue(delayed_.top().host, delayed_.top().job);
    delayed_.pop();
  }
}

std::optional<HostSchedule::Clock::time_point> HostSchedule::FirstFree(
    const Host& host) const {
  if (host.free_places.empty()) return std::nullopt;
  const Clock::time_point first =
      *std::min_element(host.free_places.begin(), host.free_places.end());
  return std::max(first, host.held_until);
}

std::optional<HostSchedule::Start> HostSchedule::Take(Clock::time_point now) {
  ReleaseDelayed(now);
  if (running_ >= static_cast<std::size_t>(limits_.connections)) {
    return std::nullopt;
  }
  for (std::size_t seen = 0; seen < waiting_hosts_.size(); ++seen) {
    if (cursor_ >= waiting_hosts_.size()) cursor_ = 0;
    const std::size_t id = waiting_hosts_[cursor_];
    Host& host = hosts_[id];
    const std::optional<Clock::time_point> free = FirstFree(host);
    if (!free || *free > now) {
      ++cursor_;
      continue;
    }
    // The place that freed first goes.
    host.free_places.erase(
        std::min_element(host.free_places.begin(), host.free_places.end()));
    const std::size_t job = host.jobs.front();
    host.jobs.pop();
    if (host.jobs.empty()) {
      host.listed = false;
      waiting_hosts_[cursor_] = waiting_hosts_.back();
      waiting_hosts_.pop_back();
    } else {
      ++cursor_;
    }
    ++running_;
    return Start{job, id};
  }
  return std::nullopt;
}

void HostSchedule::Finished(std::size_t host, Clock::time_point now) {
  hosts_[host].free_places.push_back(now + limits_.interval);
  --running_;
}

void HostSchedule::Hold(std::size_t host, Clock::time_point until) {
  hosts_[host].held_until = std::max(hosts_[host].held_until, until);
}

std::optional<HostSchedule::Clock::time_point> HostSchedule::NextStart() const {
  // At the limit nothing starts before a running request ends, which the
  // caller hears of anyway.
  if (running_ >= static_cast<std::size_t>(limits_.connections)) {
    return std::nullopt;
  }
  std::optional<Clock::time_point> next;
  if (!delayed_.empty()) next = delayed_.top().when;
  for (const std::size_t id : waiting_hosts_) {
    const std::optional<Clock::time_point> free = FirstFree(hosts_[id]);
    if (free && (!next || *free < *next)) next = free;
  }
  return next;
}

}  // namespace external
