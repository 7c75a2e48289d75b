#pragma once
// The HTTP client library: one connection per program, shared by the block reader and row
// writer (BlockClient.h) and the remote SQL client (SqlClient.h), which also share its
// last-error text. Every call blocks until the server has answered or a time-out has run out.
// Interface thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/core/FileReplacement.h"
#include "platform/remote/DownloadCaps.h"

namespace remote {

// Opens and closes the connection. Requests also work without a connect; a disconnect also
// forgets the session of the last authentication.
int QLXICLIConnect();
int QLXICLIDisconnect();

// The window that owns the client's dialogs (an opaque handle; the client shows none itself).
void QLXICLISetParentWnd(std::intptr_t window);
// -1 silent, 0 normal.
void QLXICLISilentMode(int flag);

// Copies the text of the last failed request (of this client or of the two remote libraries)
// into the buffer: lines separated by LF, cut to size - 1 bytes at a character boundary, ended
// by NUL. The text itself may hold a NUL (a server's error text may).
void QLXICLIGetLastError(char* buffer, int size);

// Requests the URL and stores the reply body in the local file. User and password, when not
// empty, are sent as credentials (the server's authentication). Non-zero for success, 0 for
// failure (the text then comes from QLXICLIGetLastError). A failed request leaves no file.
// A reply body over the cap of what it fetches (FetchCap, DownloadCaps.h) is refused: the
// transfer stops once its announced length or the bytes received pass the cap, nothing is
// stored, and the error text names the kind, the cap and its setting.
int HttpDownloadFile(const std::string& url, const std::string& localFile, const std::string& user,
                     const std::string& password, Fetch what);

// As HttpDownloadFile with the cap given, in bytes, for `what` (0: the cap of `what`). The stored
// file is synced before the call returns, or with Batched left to the caller's core::SyncBatch.
int HttpDownloadFileUpTo(const std::string& url, const std::string& localFile, const std::string& user,
                         const std::string& password, std::uint64_t maxBytes, Fetch what = Fetch::Tile,
                         core::Durability durability = core::Durability::Now);

// Why the last file download (HttpDownloadFile, HttpDownloadFileUpTo) failed: None when it
// succeeded, TooLarge for a reply over its cap, Local when the local file could not be written,
// Server for everything else (no connection, an error status, a reply cut short).
enum class DownloadFault { None, Server, TooLarge, Local };
DownloadFault LastDownloadFault();

// POSTs the bytes of the local file to the URL (application/octet-stream) with the credentials
// as HttpDownloadFile sends them; the reply body goes to `reply`. Non-zero for a 2xx reply, 0 for
// a failure (the text then comes from QLXICLIGetLastError).
int HttpUploadFile(const std::string& url, const std::string& localFile, const std::string& user,
                   const std::string& password, std::string& reply);

// Opens a new session with the credentials (the server's authentication at `url`); the reply body
// is not kept. The write ids stay as they were, so RepeatNextWrite() after it still repeats the
// write sent before. Non-zero when a new session is open, 0 otherwise (text from
// QLXICLIGetLastError).
int RenewSession(const std::string& url, const std::string& user, const std::string& password);
// The same sign-in with its reply body in `reply`: 1 when a new session is open; 0 when the
// server accepted the credentials without one (a user it sends to a sign-on server, which the
// reply names); -1 when it refused them or failed (text from QLXICLIGetLastError).
int SignIn(const std::string& url, const std::string& user, const std::string& password, std::string& reply);

// The HTTP status of the last request (0 when none came back).
long LastHttpStatus();

// Whether a call's result says the server refused the request for want of a session (HTTP 401).
bool SessionRefused(int rc);

// The file transfers (HttpDownloadFile, HttpDownloadFileUpTo, HttpUploadFile) that go with the
// session, without credentials of their own, call `renew` when the server refused that session
// and, when it answers true (a new session is open), send the request once more. Nothing (the
// default) leaves a refusal as it came.
void SetSessionRenewal(std::function<bool()> renew);

// Time-outs of every request, in milliseconds: to connect, and for the whole request.
void SetRequestTimeouts(long connectMs, long totalMs);

// The call that follows repeats the write request just sent (the single repetition after
// -10000): it carries that request's id, so the server answers it without applying it twice.
// Does nothing when the last request sent was not a write.
void RepeatNextWrite();
// A new request id (32 random hex digits), and the call that follows sent under the id given: a
// write whose outcome was not known, sent again under the id it first went out with (kept in a
// file across runs, say), is answered without being applied twice.
std::string NewRequestId();
void SendNextWriteAs(const std::string& id);

// Whether the last request failed before any of it could reach the server (no connection made,
// or none that the request went out on): whatever it asked was not done. A request that went out
// and then failed (a reset, an error while sending or receiving, a time-out) may have been done,
// even when the library's own retry on a fresh connection could not connect.
bool LastRequestNeverSent();
// Whether the last request ran out of its time-out (SetRequestTimeouts) before the answer came.
bool LastRequestTimedOut();

// State for tests and for the wrappers.
std::string LastErrorText();
bool HttpClientIsSilent();
std::intptr_t HttpClientParentWindow();
bool HttpClientHasSession();

}  // namespace remote
