#pragma once
// What the test range server answers, apart from its sockets: the request
// head read into the fields that matter, and the reply to it. Portable, so
// that a server on any platform's sockets answers the same.
#include <cstdint>
#include <string>
#include <vector>

#include "support/range_server.h"

namespace corvelle::testing {

struct RangeReply {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::string> headers;  // without Content-Length and Connection
  std::string body;
};

// The boundary of the server's multipart/byteranges answers.
inline constexpr const char* kRangeBoundary = "range-server-boundary";

RequestSeen parse_request_head(const std::string& head);

// Ranges as RFC 9110 reads them ("a-b", "a-", "-suffix", several separated by
// commas): ranges past the end are dropped, none left is 416, one left is a
// single 206, more are a multipart/byteranges 206 with one part per range
// in the order asked (or, with SpanningOne, one 206 from the first asked
// byte to the last). A Range the server cannot read gets the whole file.
// Several ranges meet `several` first. A status of 0 is no answer at all.
RangeReply range_reply(const ServedFile& file, RangeSupport support, const RequestSeen& request,
                       const SeveralRanges& several = {});

}  // namespace corvelle::testing
