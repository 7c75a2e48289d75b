// The honest limit of the uploader's sign-on: a program linked to the libraries loadfoto links,
// whose whole work is loadfoto's calls for a run that signs on and finds its one photo held
// (SignOnCalls.h). The sign-on benchmark starts it as loadfoto is started, a program of its own.
//     signon_limit <server location> <user> <servers.dat> <photo> <empty file>   (password on stdin)
// Exit 0 when the photo was held and removed, 1 otherwise.
#include <iostream>
#include <string>

#include "bench/exchange/uploader/SignOnCalls.h"

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    std::string password;
    std::getline(std::cin, password);
    return signon_bench::SignOnAndHold(argv[1], argv[3], argv[2], password, argv[4], argv[5]) ? 0 : 1;
}
