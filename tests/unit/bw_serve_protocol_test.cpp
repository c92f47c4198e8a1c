// The HTTP framing and the answers of a resident `bw serve`: what is read as
// an answer of the CLI, and what makes the client give up on that serve.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "bw/serve_answer.h"
#include "bw/serve_http.h"

namespace vantle {
namespace {

// The length header is counted from the body, so the framing is always consistent; cases that need
// a wrong or missing length spell out their bytes by hand. Text in extra lands between two header
// lines, so it must be whole lines, each ending in \r\n.
std::string answer_text(int status, const std::string& body, const std::string& extra = "") {
  return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: application/json\r\n" + extra +
         "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(ServeRequest, CarriesTheAllowedHostNoOriginAndTheBodyLength) {
  // The comparison is byte for byte, so header order counts too. Without a body the request still
  // states a length of 0 but has no Content-Type.
  const SecretString get = format_serve_request("GET", "/status");
  EXPECT_EQ(get.view(),
            "GET /status HTTP/1.1\r\nHost: localhost:8087\r\nAccept: application/json\r\n"
            "Content-Length: 0\r\n\r\n");
  // A body adds the Content-Type line, and the length counts its bytes: {"password":"p"} is 16.
  const SecretString post = format_serve_request("POST", "/unlock", R"({"password":"p"})");
  EXPECT_EQ(post.view(),
            "POST /unlock HTTP/1.1\r\nHost: localhost:8087\r\nAccept: application/json\r\n"
            "Content-Type: application/json\r\nContent-Length: 16\r\n\r\n{\"password\":\"p\"}");
}

TEST(ServeAnswerReader, FramesByContentLengthWhateverTheChunks) {
  // The last three members are compared only when the expected state is complete; for the other
  // states they are placeholders.
  struct Case {
    const char* name;
    std::string bytes;
    HttpAnswerReader::State expected;
    int status = 0;
    std::string body;
    bool closes = false;
  };
  using State = HttpAnswerReader::State;
  const std::string ok = R"({"success":true,"data":null})";
  const Case cases[] = {
      {"whole answer", answer_text(200, ok), State::complete, 200, ok, false},
      {"empty body", answer_text(403, ""), State::complete, 403, "", false},
      {"header names in any case", "HTTP/1.1 200 OK\r\ncontent-LENGTH: 2\r\n\r\n{}",
       State::complete, 200, "{}", false},
      {"status line without reason", "HTTP/1.1 400\r\nContent-Length: 2\r\n\r\n{}", State::complete,
       400, "{}", false},
      {"connection close", answer_text(200, ok, "Connection: close\r\n"), State::complete, 200, ok,
       true},
      {"head not finished", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n", State::incomplete, 0, "",
       false},
      {"body short", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", State::incomplete, 0, "",
       false},
      {"no content length", "HTTP/1.1 200 OK\r\n\r\n{}", State::malformed, 0, "", false},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n",
       State::malformed, 0, "", false},
      {"conflicting lengths", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}",
       State::malformed, 0, "", false},
      {"length not a number", "HTTP/1.1 200 OK\r\nContent-Length: 2x\r\n\r\n{}", State::malformed,
       0, "", false},
      {"negative length", "HTTP/1.1 200 OK\r\nContent-Length: -2\r\n\r\n{}", State::malformed, 0,
       "", false},
      {"not HTTP", "SSH-2.0-OpenSSH\r\n\r\n", State::malformed, 0, "", false},
      {"status not a number", "HTTP/1.1 2x0 OK\r\nContent-Length: 0\r\n\r\n", State::malformed, 0,
       "", false},
      {"header without colon", "HTTP/1.1 200 OK\r\nbroken\r\nContent-Length: 0\r\n\r\n",
       State::malformed, 0, "", false},
      {"bytes after the answer", answer_text(200, ok) + "HTTP/1.1", State::malformed, 0, "", false},
      {"body over the cap", answer_text(200, std::string(65, 'x')), State::malformed, 0, "", false},
  };
  for (const Case& c : cases) {
    // One byte at a time splits every \r\n and every header name across calls, seven bytes cuts at
    // arbitrary places, and the full size delivers everything in one call. All three must end in
    // the same state.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, c.bytes.size()}) {
      // The cap of 64 applies to the body, not the head: the first case has a head of 70 bytes and
      // a body of 28 and is still complete, while the body of 65 bytes is malformed.
      HttpAnswerReader reader(64);
      HttpAnswerReader::State state = State::incomplete;
      // Feeding stops at malformed but goes on after complete. That matters for the bytes after
      // the answer: in chunks of one, the reader is complete at the end of the body and must turn
      // malformed on the next byte.
      for (std::size_t at = 0; at < c.bytes.size() && state != State::malformed; at += chunk) {
        state = reader.feed(std::string_view(c.bytes).substr(at, chunk));
      }
      // A wrong state ends the test here, because the checks below choose what to read from the
      // reader by that state.
      ASSERT_EQ(state, c.expected) << c.name << ", chunks of " << chunk;
      if (state == State::malformed) {
        EXPECT_FALSE(reader.fault().empty()) << c.name;
        // The fault text must not quote what the peer sent. Only the SSH banner case contains this
        // word, so that is the case which exercises the check.
        EXPECT_EQ(reader.fault().find("OpenSSH"), std::string::npos) << "no content in the fault";
      }
      if (state != State::complete) continue;
      const HttpAnswer answer = reader.take();
      EXPECT_EQ(answer.status, c.status) << c.name;
      EXPECT_EQ(answer.body.view(), c.body) << c.name;
      EXPECT_EQ(answer.closes, c.closes) << c.name;
    }
  }
}

TEST(ServeReply, OnlyTheCliEnvelopeWithAMatchingStatusIsAnAnswer) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    // When this is false, success and message are not compared; the reply must carry a non-empty
    // error instead.
    bool answer;  // read as an answer of the CLI
    bool success = false;
    std::string message;
  };
  // Status and success member have to agree: 200 goes with true and 400 with false. A well-formed
  // refusal under 500 is therefore no answer. Member order is free, and a missing message reads as
  // empty.
  const Case cases[] = {
      {"success", 200, R"({"success":true,"data":{"object":"message"}})", true, true, ""},
      {"refusal with message", 400, R"({"success":false,"message":"Vault is locked."})", true,
       false, "Vault is locked."},
      {"escaped message", 400, R"({"message":"Invalid \"master\"\n password.","success":false})",
       true, false, "Invalid \"master\"\n password."},
      {"refusal without message", 400, R"({"success":false})", true, false, ""},
      {"forbidden host", 403, "Forbidden", false, false, ""},
      {"unknown route", 404, "Not Found", false, false, ""},
      {"server error", 500, R"({"success":false})", false, false, ""},
      {"success with 400", 400, R"({"success":true})", false, false, ""},
      {"failure with 200", 200, R"({"success":false})", false, false, ""},
      {"no success member", 200, R"({"data":[]})", false, false, ""},
      {"success not a boolean", 200, R"({"success":"true"})", false, false, ""},
      {"not JSON", 200, "<html>", false, false, ""},
      {"truncated JSON", 200, R"({"success":true,"data":{)", false, false, ""},
      {"an array", 200, R"([{"success":true}])", false, false, ""},
      {"empty body", 200, "", false, false, ""},
  };
  for (const Case& c : cases) {
    auto reply = read_serve_reply(HttpAnswer{c.status, SecretString(c.body), false});
    ASSERT_EQ(reply.has_value(), c.answer) << c.name;
    if (!reply) {
      EXPECT_FALSE(reply.error().empty()) << c.name;
      continue;
    }
    EXPECT_EQ(reply->success, c.success) << c.name;
    EXPECT_EQ(reply->message, c.message) << c.name;
    // The reply keeps the whole envelope unchanged, not just its data member.
    EXPECT_EQ(reply->body.view(), c.body) << c.name;
  }
}

TEST(ServeReply, MembersOfDataAreFoundByPath) {
  // The note holds an escaped "data": [1] and the name holds }] inside a string, so a plain text
  // search or bracket count would pick the wrong place. Only a scan that respects strings finds
  // the real inner data.
  const std::string body =
      R"({"success":true,"data":{"object":"list","note":"a \"data\": [1]","data":[{"id":"1",)"
      R"("name":"x}]"}],"template":{"status":"locked"},"raw":"key\u002b=="}})";
  struct Case {
    std::vector<std::string_view> path;
    // The expected value is raw JSON text, so a string keeps its quotes: "locked" with them, not
    // the bare word.
    std::optional<std::string_view> expected;
  };
  const Case cases[] = {
      {{"data", "data"}, R"([{"id":"1","name":"x}]"}])"},
      {{"data", "template"}, R"({"status":"locked"})"},
      {{"data", "template", "status"}, R"("locked")"},
      {{"success"}, "true"},
      {{"data", "missing"}, std::nullopt},
      {{"data", "data", "id"}, std::nullopt},  // an array is no object
      {{"success", "data"}, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_member_text(body, c.path), c.expected) << c.path.back();
  }
  constexpr std::array<std::string_view, 2> raw{"data", "raw"};
  const auto key = json_string_value(*json_member_text(body, raw));
  ASSERT_TRUE(key);
  EXPECT_EQ(key->view(), "key+==");
  // An object or a number gives no value rather than its text.
  EXPECT_FALSE(json_string_value("{}"));
  EXPECT_FALSE(json_string_value("12"));
}

TEST(ServeReply, AnEmptyListingIsAnArrayWithNothingInIt) {
  // Whitespace around and inside the brackets does not count as content.
  for (std::string_view empty : {"[]", " [ ]\n", "[\r\n\t]"}) {
    EXPECT_TRUE(lists_nothing(empty)) << empty;
  }
  // Empty or cut-off text must not pass for an empty listing, nor may a second value after the
  // array or a string that merely contains brackets. An array holding one empty object does list
  // something.
  for (std::string_view other : {"", "[", "{}", "[{}]", "[1]", "[] []", "null", "\"[]\""}) {
    EXPECT_FALSE(lists_nothing(other)) << other;
  }
}

}  // namespace
}  // namespace vantle
