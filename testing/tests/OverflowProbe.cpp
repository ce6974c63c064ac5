// A program with a signed overflow that the optimiser cannot see through: in
// a build that traps undefined behaviour it stops with an illegal instruction
// before it returns.
#include <climits>
#include <cstdlib>

int main(int argc, char** argv) {
  volatile int value = INT_MAX;
  const int step = argc > 1 ? std::atoi(argv[1]) : 1;
  const int sum = value + step;
  return sum == INT_MIN ? 3 : 4;
}
