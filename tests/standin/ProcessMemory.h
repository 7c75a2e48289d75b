#pragma once
// The resident memory of a process (the stand-in under test), read from /proc, for the tests
// that bound it:
//
//     EXPECT_LT(standin_test::residentKb(server.pid()), 1024 * 1024);
#include <sys/types.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace standin_test {

inline long residentKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

}  // namespace standin_test
