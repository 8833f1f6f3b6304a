/*
 * Checks how long a simulated platform's folder stays on the host: it exists while its object
 * lives, goes with the destructor, and is removed by the next platform constructed if its process
 * died first. A forked child makes such a leftover and sends its path back through a pipe. The
 * last test sweeps a private parent folder to see which names are spared.
 */
#include "platform/sim_platform.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "gtest/gtest.h"

namespace karv {
namespace {

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The folder of a simulated platform whose process ended without its
// destructor, as an abort or a crash ends one.
std::string AbandonedFolder() {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    SimPlatform* sim = new SimPlatform;
    SimPlatform::WriteFile(sim->DriveDir('A') + "/left.bin", "left behind");
    const std::string& root = sim->Root();
    if (write(fds[1], root.data(), root.size()) < 0) _exit(1);
    // _exit also skips stdio flushing, so test output buffered before the fork is not printed
    // twice.
    _exit(0);
  }
  // While the parent holds a write end, the read loop below would never see end of file.
  close(fds[1]);
  std::string root;
  char buffer[256];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) root.append(buffer, n);
  close(fds[0]);
  int status = 0;
  // Until reaped, the child is a zombie whose process id still exists, so its folder could pass
  // for a live one's.
  waitpid(child, &status, 0);
  return root;
}

TEST(SimPlatformFolder, NamedAfterItsProcessAndRemovedByTheDestructor) {
  std::string root;
  {
    SimPlatform sim;
    root = sim.Root();
    EXPECT_NE(root.find("/karv-sim-" + std::to_string(getpid()) + "-"), std::string::npos) << root;
    EXPECT_TRUE(Exists(root));
  }
  EXPECT_FALSE(Exists(root));
}

TEST(SimPlatformFolder, AFolderLeftByAProcessGoneGoesWithTheNextPlatform) {
  const std::string left = AbandonedFolder();
  ASSERT_FALSE(left.empty());
  ASSERT_TRUE(Exists(left + "/A/left.bin"));
  SimPlatform sim;
  EXPECT_FALSE(Exists(left));
  EXPECT_TRUE(Exists(sim.Root()));
}

TEST(SimPlatformFolder, TheSweepKeepsFoldersOfLiveProcessesAndOthers) {
  SimPlatform sim;
  const std::string parent = sim.Root() + "/parent";
  const std::string live = parent + "/karv-sim-" + std::to_string(getpid()) + "-abcdef";
  // The prefix without a process id; the next has a number under another prefix.
  const std::string unnamed = parent + "/karv-sim-abcdef";
  const std::string other = parent + "/other-99999999-abcdef";
  mkdir(parent.c_str(), 0777);
  for (const std::string& dir : {live, unnamed, other}) mkdir(dir.c_str(), 0777);
  // A process id past any the host hands out: no such process.
  const std::string gone = parent + "/karv-sim-2147483646-abcdef";
  mkdir(gone.c_str(), 0777);
  // rmdir refuses a folder with contents, so the sweep must delete those too.
  SimPlatform::WriteFile(gone + "/file", "x");
  EXPECT_EQ(SimPlatform::SweepAbandoned(parent), 1);
  EXPECT_FALSE(Exists(gone));
  EXPECT_TRUE(Exists(live));
  EXPECT_TRUE(Exists(unnamed));
  EXPECT_TRUE(Exists(other));
}

}  // namespace
}  // namespace karv
