#pragma once
// The request id of a write message (docs/protocol.md, section 3.1): 1 to 64 letters, digits
// or "-", in the frame "requestid" right after the function frame.
//
//   std::string id;
//   if (!standin::requestIdOf(frames, 1, id)) refuse("Malformed request: request id");
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/remote/Wire.h"

namespace standin {

bool isRequestId(std::string_view id);

// The id in frames[at] when that frame is "requestid"; `id` is empty when it is another frame
// (or there is none). False when the frame is there but its payload is not an id.
bool requestIdOf(const std::vector<remote::wire::Frame>& frames, std::size_t at, std::string& id);

}  // namespace standin
