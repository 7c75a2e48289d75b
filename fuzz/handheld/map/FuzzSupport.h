#pragma once
// Shared helpers of the map fuzz targets: a prompter that answers every box, and a scratch folder.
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
#include "platform/prompt/Prompter.h"

namespace mapfuzz {

class SilentPrompter : public prompt::Prompter {
public:
    prompt::Answer message(const prompt::Message&) override { return prompt::OK; }
    std::optional<std::string> input(const prompt::Input&) override { return std::nullopt; }
    void beep() override {}
};

inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        static SilentPrompter silent;
        prompt::install(&silent);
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

inline void writeFile(const std::filesystem::path& p, const uint8_t* data, size_t size) {
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

}  // namespace mapfuzz
