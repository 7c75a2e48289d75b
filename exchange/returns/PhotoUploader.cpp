/*
 * Runs the uploader as a child process and judges its progress from outside, by counting the
 * photos left in the upload folder. Run takes that count before, during and after the child's run
 * and puts it with the exit status and the result file into an Outcome. Failed and Notice work
 * from that Outcome alone.
 */
#include "exchange/returns/PhotoUploader.h"

#include <algorithm>
#include <set>

#include "exchange/tools/UploadCommandLine.h"
#include "platform/core/AsciiCase.h"
#include "platform/process/Process.h"

namespace fs = std::filesystem;

namespace PhotoUploader {

// A photo and its info file share a stem, so the set counts the pair once, whatever the case of
// their names. A folder that cannot be read counts as 0.
std::int32_t Waiting(const fs::path& folder) {
    std::set<std::string> stems;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kind;
        if (it->is_regular_file(kind) && uploadcmd::Sendable(name)) stems.insert(core::asciiLower(name.substr(0, name.size() - 4)));
    }
    return static_cast<std::int32_t>(stems.size());
}

Outcome Run(const fs::path& programFolder, const std::string& serverLocation, const std::string& user,
            const std::string& password, const std::function<void(std::int32_t)>& progress,
            std::chrono::milliseconds stall) {
    using Clock = std::chrono::steady_clock;
    const fs::path folder = uploadcmd::UploadFolder(programFolder), result = uploadcmd::ResultFile(programFolder);
    std::error_code ec;
    fs::remove(result, ec);  // only this run's result is read
    std::int32_t left = Waiting(folder);
    Clock::time_point sent = Clock::now(), looked = sent;
    // The password goes through standard input because arguments can be seen in the system's
    // process list.
    const int status = process::RunWithInput(
        (programFolder / "loadfoto").string(), {serverLocation + uploadcmd::kSeparator + user + uploadcmd::kSeparator},
        password + "\n", [&] {
            const Clock::time_point now = Clock::now();
            if (now - looked >= std::chrono::milliseconds(500)) {
                looked = now;
                const std::int32_t w = Waiting(folder);
                // Only a drop restarts the stall clock, but `left` follows rises too: with 5, 7,
                // then 6 waiting, the last step counts as progress.
                if (w < left) sent = now;
                left = w;
                if (progress) progress(w);
            }
            return now - sent < stall;
        });
    Outcome o;
    o.folder = folder;
    o.started = status != -1;
    o.ended = o.started && status != process::kStillRunning;
    o.status = o.ended ? status : -1;
    uploadcmd::Result r;
    // The result is read only once the uploader has ended, so reason and foreign stay empty while
    // it runs on.
    if (o.ended && uploadcmd::ReadResult(result, r)) {
        o.reason = r.reason;
        o.foreign = r.foreign;
    }
    o.waiting = Waiting(folder);
    // What it left as no return's waits for no upload.
    std::set<std::string> stems;
    // Waiting counted these files as well. With 5 stems waiting and a foreign photo and info file
    // of one stem, 4 remain; files no longer there take nothing off.
    for (const std::string& name : o.foreign) {
        std::error_code kind;
        if (fs::is_regular_file(folder / name, kind)) stems.insert(core::asciiLower(name.substr(0, name.size() - 4)));
    }
    o.waiting = std::max<std::int32_t>(0, o.waiting - static_cast<std::int32_t>(stems.size()));
    return o;
}

// An uploader still running with nothing left waiting is no failure, while photos left after exit
// status 0 are one.
bool Failed(const Outcome& o) { return o.waiting > 0 || !o.started || (o.ended && o.status != 0); }

std::string Notice(const Outcome& o) {
    std::string text;
    if (!o.foreign.empty()) {
        text = "\r\rFile nella cartella di invio delle foto che il registro dei rientri della postazione non nomina, "
               "lasciati dove sono e non inviati (" + o.folder.string() + "): ";
        for (std::size_t i = 0; i < o.foreign.size(); ++i) text += (i ? ", " : "") + o.foreign[i];
        text += ".";
    }
    // Foreign files alone end the text here. Below, the uploader's own reason goes before its bare
    // exit status.
    if (!Failed(o)) return text;
    text += "\r\rFoto in attesa di invio al server: " + std::to_string(o.waiting) + ".";
    if (!o.started)
        text += " Il programma di invio delle foto non \xC3\xA8 partito.";
    else if (!o.ended)
        text += " L'invio delle foto prosegue.";
    else if (!o.reason.empty())
        text += " Invio delle foto non riuscito: " + o.reason;
    else if (o.status != 0)
        text += " Il programma di invio delle foto \xC3\xA8 terminato con il codice " + std::to_string(o.status) + ".";
    return text;
}

}  // namespace PhotoUploader
