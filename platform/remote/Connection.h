#pragma once
// Shared state of the three client libraries: the libcurl handle, the session, the time-outs
// and the last-error text. Internal to platform/remote.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/FileReplacement.h"
#include "platform/remote/Wire.h"

namespace remote::detail {

struct Credentials {
    std::string user;
    std::string password;
};

void setLastError(std::string text);

// The request id a write message carries (frame "requestid"): a new one, or after
// RepeatNextWrite() the id of the write sent last. Call once per message, then exchange().
std::string nextWriteId();
// Drops an id given for the next write (RepeatNextWrite, SendNextWriteAs) when that write is not
// sent: it must never go out with a later one.
void dropNextWriteId();

// POSTs a protocol message and checks the reply: the HTTP status, the protocol mark, the
// frames, the leading "result" frame and the closing "end" frame. Returns the result code;
// on any failure the last-error text is set. `frames` point into `replyBody`.
int exchange(const std::string& url, const std::string& message, const Credentials& credentials,
             std::string& replyBody, std::vector<wire::Frame>& frames);

// Checks a reply body: the protocol mark, the frames, the closing result and end frames.
// Returns the result code (the last error set when it is not 0); `frames` then point into
// the body and hold the row sets (none on failure).
int interpretReply(const std::string& replyBody, std::vector<wire::Frame>& frames, const std::string& where);

// GETs the URL into a file. Returns true on a 2xx reply stored whole; otherwise sets the
// last-error text and leaves no file. A body longer than `maxBytes` (0: no limit) is refused as
// soon as its announced length or its bytes pass it; the refusal's text names `limitName`.
// `durability` as for core::FileReplacement.
bool download(const std::string& url, const std::string& file, const Credentials& credentials,
              std::uint64_t maxBytes, const std::string& limitName,
              core::Durability durability = core::Durability::Now);

// A reply buffer kept between calls (its room is reused); one call at a time.
std::string& replyBuffer();

// The session token of a reply header line "X-Qlx-Session: <token>" (name without case, blanks
// and the line end trimmed); nothing for any other line and for a token with a control character.
std::optional<std::string> sessionOfHeaderLine(std::string_view line);

// The URL with any "user:password@" removed, for error texts.
std::string displayUrl(const std::string& url);

}  // namespace remote::detail
