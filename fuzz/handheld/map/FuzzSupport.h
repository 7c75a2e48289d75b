#pragma once
// Shared helpers of the map fuzz targets: a silent prompter, the application, and a scratch folder.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QFontDatabase>
#include <QGuiApplication>

#include "fuzz/ScratchFolder.h"
#include "fuzz/SilentPrompter.h"

namespace mapfuzz {

inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        fuzzing::installSilentPrompter();
        // The map draws text ("Loading...", hints) with the application's fonts, as the program does.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "map-fuzz";
        static char* argv[] = {name, nullptr};
        // libFuzzer's per-input time-out is a SIGALRM that it honours only on the fuzzing thread:
        // the threads Qt starts inherit a mask that blocks it, so the alarm always reaches this one.
        sigset_t alarm, previous;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, &previous);
        static QGuiApplication app(argc, argv);
        QFontDatabase::families();  // starts the font threads now, under the mask
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        return fuzzing::scratchFolder("map-fuzz");
    }();
    return dir;
}

}  // namespace mapfuzz
