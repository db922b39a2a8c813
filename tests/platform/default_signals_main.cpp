// The main of the signal tests: they start from the default dispositions of SIGINT, SIGQUIT and
// SIGTSTP, as a program started from an interactive shell does. A test run in the background of
// a script (scripts/check runs CTest so) inherits SIGINT and SIGQUIT ignored, which the programs
// keep ignored on purpose; this puts back what a launcher such as `env --default-signal` would.
#include <gtest/gtest.h>
#include <signal.h>

int main(int argc, char** argv) {
  for (const int signalNumber : {SIGINT, SIGQUIT, SIGTSTP}) signal(signalNumber, SIG_DFL);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
