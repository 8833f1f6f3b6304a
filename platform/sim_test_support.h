#ifndef KARV_PLATFORM_SIM_TEST_SUPPORT_H_
#define KARV_PLATFORM_SIM_TEST_SUPPORT_H_

// Test support only: levers of the simulated platform that several test
// programs pull the same way.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "platform/sim_platform.h"

namespace karv {
namespace sim_test {

/// The simulated platform that frees, when it goes, the heap blocks an exit
/// left behind (an exit needs no release, but the leak checker would still
/// see them).
class BlockKeepingSim : public SimPlatform {
 public:
  ~BlockKeepingSim() override {
    for (void* b : blocks_) SimPlatform::Free(b);
  }
  void* AllocZeroed(size_t n) override {
    void* b = SimPlatform::AllocZeroed(n);
    if (b != nullptr) blocks_.insert(b);
    return b;
  }
  void Free(void* block) override {
    blocks_.erase(block);
    SimPlatform::Free(block);
  }

 private:
  std::set<void*> blocks_;
};

/// A write that stops after a budget of bytes (a full medium): budget < 0
/// writes all; 0 fails (-1); otherwise at most budget bytes, taken from it.
inline int64_t WriteWithinBudget(SimPlatform& sim, int64_t& budget, int handle, const void* buffer,
                                 size_t n) {
  if (budget < 0) return sim.SimPlatform::WriteHandle(handle, buffer, n);
  if (budget == 0) return -1;
  size_t take = n < static_cast<size_t>(budget) ? n : static_cast<size_t>(budget);
  budget -= static_cast<int64_t>(take);
  return sim.SimPlatform::WriteHandle(handle, buffer, take);
}

/// A read that stops after a budget of bytes (a source that ends early):
/// budget < 0 reads all; otherwise at most budget bytes, taken from it, and
/// 0 (end of file) once it is spent.
inline int64_t ReadWithinBudget(SimPlatform& sim, int64_t& budget, int handle, void* buffer,
                                size_t n) {
  if (budget < 0) return sim.SimPlatform::ReadHandle(handle, buffer, n);
  size_t take = n < static_cast<size_t>(budget) ? n : static_cast<size_t>(budget);
  budget -= static_cast<int64_t>(take);
  return take ? sim.SimPlatform::ReadHandle(handle, buffer, take) : 0;
}

/// Two Returns for a prompt on a removable drive that was a mount point: at
/// the first the medium is pulled and nothing is mounted, a bare-folder file
/// standing at host_path; at the second the medium is back, bytes at
/// host_path.
inline void AddPulledAndRemountedKeys(SimPlatform& sim, char drive, const std::string& host_path,
                                      const std::string& bytes) {
  sim.AddKey('\r', [&sim, drive, host_path] {
    sim.SetMountPoint(drive, false);
    SimPlatform::WriteFile(host_path, "a bare-folder file that must not be read");
  });
  sim.AddKey('\r', [&sim, drive, host_path, bytes] {
    sim.SetMountPoint(drive, true);
    SimPlatform::WriteFile(host_path, bytes);
  });
}

}  // namespace sim_test
}  // namespace karv

#endif  // KARV_PLATFORM_SIM_TEST_SUPPORT_H_
