// colvara: the exchange station between the central server and the handheld computers.
#include "exchange/shell/modMain.h"

int main(int argc, char** argv) { return modMain::Main(argc, argv); }
