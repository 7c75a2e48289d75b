/*
 * Turns a built package into an ordered list of single copies to the card, and runs the device
 * copy program once for each. ReadComuni gives the codes from which PackageSize,
 * PrepareEmptyBesides and PackageSteps find the comune folders. PrepareEmptyBesides has to run
 * before the steps are carried out, since some of them copy the empty files it writes. RunCopy
 * yields the exit status and the error lines, and FailureReason reduces the two to one text for
 * the user. While a copy runs, the standard error of the whole process points into a pipe.
 */
#include "exchange/transfer/CardTransfer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "exchange/tools/CopyCommandLine.h"
#include "exchange/transfer/DownloadSql.h"
#include "exchange/variants/TrovaFiles.h"
#include "foundation/files/ProgramFolders.h"
#include "foundation/tables/mdbUtil.h"
#include "handheld/package/CardJournal.h"
#include "platform/process/Process.h"

namespace fs = std::filesystem;

namespace CardTransfer {
namespace {

constexpr const char* kComuniSql = "SELECT COD_NAZIONALE FROM PART_DICH GROUP BY COD_NAZIONALE";
// The same six masks stand in kSteps of PackageSteps. A mask changed in one place only would make
// the size shown to the user differ from what is copied.
constexpr const char* kMasks[] = {"*.tarvo_project", "*.tarvo", "*.db", "*.tarvo_union", "*.tarvo_props",
                                  "*.tarvo_jpeg"};

// Ends in "/" because callers append a mask or a file name directly.
std::string folderOf(const std::string& code) { return (fs::path(DataFolder) / "tmp" / "palmare" / code).string() + "/"; }

// Runs the program with its standard error going into a pipe, read back line by line. The pipe
// does not block the program (what passes its capacity, widened to 1 MB where the system lets
// it, is lost) and, unlike a file, no file-size limit of the program applies to it.
int runCollectingErrors(const std::string& program, const std::vector<std::string>& args, std::vector<std::string>& lines) {
    int fds[2];
    // Without a pipe the copy still runs. No lines are collected then, and FailureReason has to
    // work from the status alone. The close-on-exec flag keeps the pipe's own descriptors out of
    // the program, which inherits just the duplicate at descriptor 2.
    if (::pipe2(fds, O_CLOEXEC) != 0) return process::Run(program, args);
    ::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    std::fflush(stderr);
    // Descriptor 2 belongs to the whole process: until it is put back, whatever another thread
    // writes to standard error also ends up among the lines.
    const int saved = ::dup(2);
    ::dup2(fds[1], 2);
    // Nothing reads the pipe until this returns, which is why its write end must not block: a
    // program waiting for room in a full pipe would never end.
    const int status = process::Run(program, args);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fds[1]);
    ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
    // The read end does not block either, so the loop below stops once the pipe is empty, even if
    // some process still holds the write end open.
    std::string errors;
    char buffer[4096];
    ssize_t n = 0;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0) errors.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // Appended to what `lines` already holds: a caller that repeats a copy clears it first, as
    // CardPhotos::Copy does.
    for (std::string& line : ErrorLines(errors)) lines.push_back(std::move(line));
    return status;
}

}  // namespace

std::vector<std::string> ErrorLines(const std::string& errors) {
    std::vector<std::string> lines;
    // A last line without LF counts as a line: "a\r\n\nb" gives "a" and "b". There `end` becomes
    // the size of the text, so `from` passes it and the loop ends.
    for (std::size_t from = 0; from < errors.size();) {
        std::size_t end = errors.find('\n', from);
        if (end == std::string::npos) end = errors.size();
        std::string line = errors.substr(from, end - from);
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(std::move(line));
        from = end + 1;
    }
    return lines;
}

// Any index other than 1 gives the first card.
std::string CardRoot(int listIndex) { return listIndex == 1 ? "\\Scheda di memoria2\\" : "\\Scheda di memoria\\"; }

// On every failure `comuni` is left empty, so no partial list can reach the copy.
bool ReadComuni(const std::string& transitPath, std::vector<std::string>& comuni, std::string& reason) {
    comuni.clear();
    std::error_code ec;
    if (!fs::is_regular_file(transitPath, ec)) {
        reason = "database di transito mancante";
        return false;
    }
    try {
        localdb::Database db = localdb::Database::open(transitPath, localdb::OpenMode::ReadOnly);
        comuni.resize(static_cast<std::size_t>(mdbUtil::LoadTextColumn(db, kComuniSql, comuni)));
        db.close();
    } catch (const std::exception& e) {
        comuni.clear();
        reason = std::string("database di transito non leggibile: ") + e.what();
        return false;
    }
    // The codes become folder names on the station and on the card, so one bad code refuses the
    // whole list.
    for (const std::string& c : comuni)
        if (!DownloadSql::IsComuneCode(c)) {
            reason = "codice comune non valido nel database di transito: \"" + c + "\"";
            comuni.clear();
            return false;
        }
    return true;
}

std::int64_t PackageSize(const std::string& packageFolder, const std::vector<std::string>& comuni) {
    std::error_code ec;
    std::int64_t size = 0;
    // A file that cannot be measured adds nothing. Each call sets `ec` afresh, so one failure does
    // not stop the next file from counting.
    const auto add = [&](const fs::path& p) {
        const std::uintmax_t n = fs::file_size(p, ec);
        if (!ec) size += static_cast<std::int64_t>(n);
    };
    add(fs::path(packageFolder) / "Pelagrino_ppc.db");
    for (const std::string& c : comuni)
        for (const char* mask : kMasks) {
            std::int32_t n = 0;
            std::vector<std::string> files;
            TrovaFiles::FindFiles((fs::path(packageFolder) / c).string(), mask, n, files, TrovaFiles::kNoListing);
            for (std::int32_t i = 0; i < n; ++i) add(files[static_cast<std::size_t>(i)]);
        }
    return size;
}

std::string SizeQuestion(std::int64_t bytes) {
    // Rounds up to whole megabytes: 0 bytes give 0, 1048576 give 1 and 1048577 give 2. Testing the
    // remainder avoids adding to `bytes` before the division, which could overflow near the limit.
    const std::int64_t mb = bytes / 1048576 + (bytes % 1048576 != 0 ? 1 : 0);
    return "I dati preparati hanno una dimensione di " + std::to_string(mb) + " Mb\rConfermi la copia sul palmare?";
}

std::string EmptyBesidesFolder() { return (fs::path(TempFolder) / "accanto").string() + "/"; }

bool PrepareEmptyBesides(const std::string& packageFolder, const std::vector<std::string>& comuni, std::string& reason) {
    const fs::path root = EmptyBesidesFolder();
    std::error_code ec;
    // Clears the files of an earlier send, whose comuni may not be in this one.
    fs::remove_all(root, ec);
    const auto write = [&](const fs::path& folder, const std::string& database) {
        fs::create_directories(folder, ec);
        // PackageSteps picks these files up with the masks "Pelagrino_ppc.db-*" and "*.db-*", so
        // each suffix has to begin with "-" to be copied.
        for (const char* suffix : CardJournal::kSuffixes) {
            const fs::path p = folder / (database + suffix);
            // Opening with truncation is the whole write, as the file stays empty. It also catches
            // a folder that could not be created, whose error is not looked at above.
            if (!std::ofstream(p, std::ios::binary | std::ios::trunc)) {
                reason = "file vuoto non scritto: " + p.string();
                return false;
            }
        }
        return true;
    };
    if (!write(root, "Pelagrino_ppc.db")) return false;
    for (const std::string& c : comuni) {
        std::int32_t n = 0;
        std::vector<std::string> files;
        // The names come from the package folder, so each database there gets its own set of empty
        // files under the same comune code.
        TrovaFiles::FindFiles((fs::path(packageFolder) / c).string(), "*.db", n, files, TrovaFiles::kNoListing);
        for (std::int32_t i = 0; i < n; ++i)
            if (!write(root / c, fs::path(files[static_cast<std::size_t>(i)]).filename().string())) return false;
    }
    return true;
}

std::vector<Step> PackageSteps(const std::string& cardRoot, const std::vector<std::string>& comuni,
                               const std::map<std::string, std::string>& databases) {
    // Two steps for the main database, then eight per comune: five masks with one copy each, two
    // for "*.db", and leggimi.txt. Two comuni therefore give 18 steps.
    std::vector<Step> steps;
    // Before each database, empty files over its journal, log and index on the card: what an
    // earlier package left there is never played into the new one.
    steps.push_back({"Trasferimento Db Principale", EmptyBesidesFolder() + "Pelagrino_ppc.db-*", cardRoot + "tarvo\\"});
    steps.push_back({"Trasferimento Db Principale", (fs::path(DataFolder) / "tmp" / "palmare" / "Pelagrino_ppc.db").string(),
                     cardRoot + "tarvo\\"});
    static const std::pair<const char*, const char*> kSteps[] = {
        {"Trasferimento Project", "*.tarvo_project"},
        {"Trasferimento dati vettoriali", "*.tarvo"},
        {"Trasferimento Elenchi particelle", "*.db"},
        {"Trasferimento Quadri unione", "*.tarvo_union"},
        {"Trasferimento file di propriet\xC3\xA0", "*.tarvo_props"},
        {"Trasferimento Ortofoto", "*.tarvo_jpeg"},
    };
    for (const std::string& c : comuni) {
        const std::string source = folderOf(c), target = cardRoot + "tarvo\\" + c + "\\";
        for (const auto& [text, mask] : kSteps) {
            // Compared as text: two `const char*` would compare addresses.
            if (std::string_view(mask) == "*.db") {
                steps.push_back({std::string(text) + " [" + c + "]", EmptyBesidesFolder() + c + "/*.db-*", target});
                // A comune missing from `databases` sends the databases of the package folder. The
                // empty files above come from the same place in both cases.
                const auto staged = databases.find(c);
                steps.push_back({std::string(text) + " [" + c + "]", (staged == databases.end() ? source : staged->second) + mask, target});
                continue;
            }
            steps.push_back({std::string(text) + " [" + c + "]", source + mask, target});
        }
        steps.push_back({"Trasferimento utilit\xC3\xA0 [" + c + "]", source + "leggimi.txt", target + "photo\\"});
    }
    return steps;
}

bool HasSource(const std::string& source) {
    const std::size_t slash = source.find_last_of('/');
    const std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
    if (name.find_first_of("*?") == std::string::npos) return true;  // a file: the program reports it missing
    std::int32_t n = 0;
    std::vector<std::string> files;
    TrovaFiles::FindFiles(source.substr(0, slash + 1), name, n, files, TrovaFiles::kNoListing);
    return n > 0;
}

std::string CopyProgram() { return (fs::path(DataFolder) / "RAPIFileCopy").string(); }

std::vector<std::string> CopyArguments(const std::string& source, const std::string& target, std::uint64_t sizeLimit) {
    // A limit of 0 means no limit, and the switch is left out altogether. Source and target stay
    // last in both forms.
    if (sizeLimit != 0) return {"/d", "/q", "/s=65536", copycmd::LimitSwitch(sizeLimit), source, target};
    return {"/d", "/q", "/s=65536", source, target};
}

int RunCopy(const std::string& source, const std::string& target, std::vector<std::string>& lines,
            std::uint64_t sizeLimit) {
    return runCollectingErrors(CopyProgram(), CopyArguments(source, target, sizeLimit), lines);
}

bool Copy(const std::string& source, const std::string& target, std::string& reason) {
    std::vector<std::string> errors;
    const int status = RunCopy(source, target, errors);
    // Any other status is a failure here, including the one for skipped files. CardPhotos::Copy
    // calls RunCopy itself because it has to tell those cases apart. `reason` is left as it was on
    // success.
    if (status == 0) return true;
    reason = FailureReason(status, errors);
    return false;
}

std::string FailureReason(int status, const std::vector<std::string>& errors) {
    std::string reason;
    // The order matters: a program that did not start has a negative status, and its own last line
    // says more than a number. The status is read just when there is no line. Above 128 it stands
    // for a signal, so 137 is reported as signal 9.
    if (status < 0)
        reason = "programma di copia non avviabile: " + CopyProgram();
    else if (!errors.empty())
        reason = errors.back();
    else if (status == 128 + SIGXFSZ)
        reason = "spazio esaurito sulla scheda (limite di dimensione dei file)";
    else if (status > 128)
        reason = "programma di copia interrotto dal segnale " + std::to_string(status - 128);
    else
        reason = "programma di copia terminato con codice " + std::to_string(status);
    return reason;
}

}  // namespace CardTransfer
