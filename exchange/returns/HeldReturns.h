#pragma once
// Pending upload databases of another user's download, kept at the station for that user: the
// server takes their rows from that user only, so they wait in a folder of their own under
// tmp/palmare/toload/ (named by the user), with their photos beside them, out of what the upload
// and the photo uploader of any other user see. The owner's next upload takes them back into
// toload/, and the photos go to the upload folder from there as any pending database's.
//
//     if (owner != me) HeldReturns::Hold(toload, pendingPath, owner, why);   // the database closed
//     HeldReturns::TakeBack(toload, me);                                       // before an upload
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace localdb {
class Database;
}

namespace HeldReturns {

// The folder of `user`'s held databases in `toload`, as the photo uploader finds it too
// (uploadcmd::HeldFolder): the user's name upper-cased, any character but a letter, a digit, "-"
// and "_" written as "%" and its two hex digits (a plain name).
std::filesystem::path Folder(const std::filesystem::path& toload, const std::string& user);

// Whether `a` and `b` name the same user (without case).
bool SameUser(const std::string& a, const std::string& b);

// Moves the closed pending database `pending` and the files of its photos (FOTO_ORIG: from the
// upload folder `upload` where they were moved, else from their station photo folder) into
// `owner`'s folder, the photos named by their FILENAME, FOTO_ORIG pointing at them there. Every
// file is linked (or copied) there before its old name goes, so a cut leaves it in one place at
// least, and a file found there with the same bytes counts as linked: a hold cut short is taken up
// by the next. False, with the reason, when it could not, or when a name in the upload folder
// could not be removed: the database then stays where it was. Whatever stands in the place of
// the folder and is no folder the station may use (a file, a folder it may not read) is set aside
// first (SetAside), as TakeBack does, and named in `notices`.
bool Hold(const std::filesystem::path& toload, const std::filesystem::path& pending, const std::filesystem::path& upload,
          const std::string& owner, std::string& why, std::vector<std::string>* notices = nullptr);

// After a hold that failed: the files of the photos of `pending` that wait in the upload folder
// `upload` go back to the station photo folder FOTO_ORIG names, so that no other user's uploader
// sends them (a file with the same bytes there already stays, and the waiting copy goes); the
// database's next upload moves them again. False, with the files left and why.
bool Withdraw(const std::filesystem::path& pending, const std::filesystem::path& upload, std::string& why);
// The same for the open pending database `db`; of its photo FILENAME `only` alone, when given
// (a photo whose name on the server is not known yet waits out of the uploader's reach).
bool Withdraw(localdb::Database& db, const std::filesystem::path& upload, std::string& why, const std::string& only = "");

// Whether `folder` is a user's folder of held databases in `toload` (a photo source there is a
// held copy).
bool IsHeldFolder(const std::filesystem::path& toload, const std::filesystem::path& folder);

// Moves `user`'s held databases back into `toload`; their photos stay where FOTO_ORIG names them.
// The number taken back.
std::int32_t TakeBack(const std::filesystem::path& toload, const std::string& user,
                      std::vector<std::string>* notices = nullptr);

// The users other than `user` whose folders in `toload` hold databases waiting, each with the
// number of them: the user (upper-cased, as Folder's name reads back) and the count, by name.
std::vector<std::pair<std::string, std::int32_t>> WaitingForOthers(const std::filesystem::path& toload,
                                                                   const std::string& user);

}  // namespace HeldReturns
