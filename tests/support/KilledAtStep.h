#pragma once
// Cutting a piece of work short at a step of its own, as a crash or a pulled card would: the work
// runs in a forked child, which tells the parent through a pipe when it has reached the step and
// waits there; the parent then kills it and reaps it.
//
//   const char reached = testing_support::killedAtStep([&](int step) {
//       onPhase = [&] { testing_support::reachedStep(step); };
//       runTheWork();
//   });
//   ASSERT_EQ(reached, 'x') << "the work did not reach the step";
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace testing_support {

// In the child: tells the parent the step is reached with `byte`, and waits to be killed.
[[noreturn]] inline void reachedStep(int step, char byte = 'x') {
    if (::write(step, &byte, 1) != 1) std::_Exit(1);
    for (;;) ::pause();
}

// Runs `work(step)` in a forked child and kills it as soon as it has written a byte to `step`
// (reachedStep). The byte, or 0 when the child ended without writing one or could not be forked.
template <class Work>
char killedAtStep(Work&& work) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        work(pipeFds[1]);
        std::_Exit(3);  // the step was never reached
    }
    ::close(pipeFds[1]);
    char byte = 0;
    if (child < 0 || ::read(pipeFds[0], &byte, 1) != 1) byte = 0;
    ::close(pipeFds[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    }
    return byte;
}

}  // namespace testing_support
