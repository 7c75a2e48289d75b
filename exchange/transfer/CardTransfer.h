#pragma once
// The copy of a built package to the handheld's card behind "Invia dati al palmare": the comuni
// of the transit database, the package size, the copy steps in order, and one copy as one run of
// the device copy program (DataFolder/RAPIFileCopy) with its exit status and reason.
//
//     std::vector<std::string> comuni; std::string why;
//     if (!CardTransfer::ReadComuni(DownloadBuild::TransitPath(), comuni, why)) refuse(why);
//     for (const CardTransfer::Step& s : CardTransfer::PackageSteps(CardTransfer::CardRoot(0), comuni))
//         if (!CardTransfer::Copy(s.source, s.target, why)) stop(s.text, why);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace CardTransfer {

// "\Scheda di memoria\" for entry 0, "\Scheda di memoria2\" for entry 1.
std::string CardRoot(int listIndex);

// The distinct COD_NAZIONALE of PART_DICH in list order; false with the reason when the database
// cannot be read or a code is not four letters or digits.
bool ReadComuni(const std::string& transitPath, std::vector<std::string>& comuni, std::string& reason);

// The handheld main database plus each comune folder's map and database files, in 64 bits.
std::int64_t PackageSize(const std::string& packageFolder, const std::vector<std::string>& comuni);
// "I dati preparati hanno una dimensione di N Mb" CR "Confermi la copia sul palmare?"
std::string SizeQuestion(std::int64_t bytes);

struct Step {
    std::string text;    // shown in the status label before the copy
    std::string source;  // a file, or a folder followed by a mask
    std::string target;  // a folder on the card, ending with "\"
};

// The copies of the package after the update: the main database, then seven per comune. Each
// database's copy follows one of the empty files of PrepareEmptyBesides over what SQLite keeps
// beside it on the card (handheld/package/CardJournal.h). A comune of `databases` sends its
// databases from the folder it maps to (CardPhotoList::Stage) instead of the package folder.
std::vector<Step> PackageSteps(const std::string& cardRoot, const std::vector<std::string>& comuni,
                               const std::map<std::string, std::string>& databases = {});
// The folder of those empty files (TempFolder/accanto/): the main database's in it, a comune's
// databases' in its subfolder named by the code.
std::string EmptyBesidesFolder();
// Writes them anew for the main database and each "*.db" of each comune folder of the package;
// false with the reason when one cannot be written.
bool PrepareEmptyBesides(const std::string& packageFolder, const std::vector<std::string>& comuni, std::string& reason);

// Whether a step's source names at least one file (a mask matching nothing needs no copy).
bool HasSource(const std::string& source);

// The copy program's path and its arguments for one copy; with a `sizeLimit` above 0 the program
// leaves each source file larger than that many bytes where it is, and names it.
std::string CopyProgram();
std::vector<std::string> CopyArguments(const std::string& source, const std::string& target, std::uint64_t sizeLimit = 0);
// One run of the copy program, waited for: its exit status as process::Run gives it, and each
// line the program wrote on its standard error.
int RunCopy(const std::string& source, const std::string& target, std::vector<std::string>& lines,
            std::uint64_t sizeLimit = 0);
// The lines of the program's standard error: split at LF, CRs before it dropped, empty lines left out.
std::vector<std::string> ErrorLines(const std::string& errors);
// One run of the copy program, waited for; false with the program's reason when it did not end
// with status 0 (not started, failed, or killed).
bool Copy(const std::string& source, const std::string& target, std::string& reason);
// The reason Copy gives for a run that ended with this status and these lines.
std::string FailureReason(int status, const std::vector<std::string>& lines);

}  // namespace CardTransfer
