#pragma once
// The local agent listens on the first free port of 8860-8870, fixed; tests
// that start it, or stand in for it there, take this lock first (one per
// network namespace) so two test programs never race for the range.
namespace orvik::test {

class AgentPortsLock {
 public:
  AgentPortsLock();  // waits for the lock
  ~AgentPortsLock();
  AgentPortsLock(const AgentPortsLock&) = delete;
  AgentPortsLock& operator=(const AgentPortsLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace orvik::test
