#pragma once
// The largest reply body each kind of file download keeps. A kind's cap is the setting of its key
// in section [DOWNLOAD] of the caps file (the program's defaults.ini), a whole number of bytes,
// or the kind's default when the key is missing or not a number from 1 up.
//
//     remote::SetDownloadCapsFile(DataFolder + "/defaults.ini");
//     remote::HttpDownloadFile(url, file, "", "", remote::Fetch::Layer);   // at most FetchCap(Layer)
#include <cstdint>
#include <string>

namespace remote {

// What a file download fetches.
enum class Fetch {
    Login,     // the login's and the sign-on's replies
    Check,     // the server's consistency check of a transformation
    Extent,    // a comune's map extent
    Layer,     // a vector layer of a comune
    Tile,      // one orthophoto tile
    Document,  // a unit's document or a document archive
};

// The settings file the caps are read from; empty (the start): every kind has its default.
void SetDownloadCapsFile(const std::string& iniFile);

// The key of a kind in section [DOWNLOAD] ("MAXLAYERBYTES") and its default in bytes.
const char* FetchCapKey(Fetch kind);
std::uint64_t DefaultFetchCap(Fetch kind);
// The cap in force for a kind, read from the settings file at each call.
std::uint64_t FetchCap(Fetch kind);
// What the person reads of a kind in a refusal ("strato vettoriale").
const char* FetchName(Fetch kind);

}  // namespace remote
