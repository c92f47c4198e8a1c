// After sign-out, expiry and quit, neither the session token nor a cached
// password may remain anywhere in the process's writable memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "bw/bw_commands.h"
#include "core/json_document.h"
#include "core/json_secret_text.h"
#include "core/secret_string.h"
#include "shell/app.h"
#include "support/harness_run.h"
#include "support/queue_host.h"
#include "vault/item_list_parser.h"

namespace vantle {
namespace {

// The secrets are assembled from two halves at run time and the test never
// keeps the whole text, so any hit in memory is a copy made by the app.
constexpr const char* PASSWORD_HEAD = "canary-pass";
constexpr const char* PASSWORD_TAIL = "word-7Q2x";
constexpr const char* TOKEN_HEAD = "CanaryTokenAAAAAAAAAA";
constexpr const char* TOKEN_TAIL = "BBBBBBBBBB77==";
constexpr const char* MASTER_HEAD = "canary-master";
constexpr const char* MASTER_TAIL = "-pw-5K";
// A long password makes a reader grow its buffers while reading it; a buffer
// left behind by growth must not keep what it held. The marker sits past the
// start, where the allocator's own bookkeeping would overwrite a freed buffer.
constexpr const char* LONG_HEAD = "canary-long";
constexpr const char* LONG_TAIL = "-pass-3Vw";
constexpr int LONG_FILLER = 600;

// Counts the places in `bytes` where `head` is directly followed by `tail`.
// Sanitizers check every byte a library call reads or writes, which over the
// hundreds of megabytes scanned here takes minutes under ThreadSanitizer; the
// scan's own reading is of no interest to them, so it goes uninstrumented.
__attribute__((no_sanitize("address", "thread", "undefined"))) int count_pairs(
    const char* bytes, std::size_t size, const char* head, std::size_t head_size, const char* tail,
    std::size_t tail_size) {
  const std::size_t needed = head_size + tail_size;
  int found = 0;
  for (std::size_t at = 0; at + needed <= size; ++at) {
    if (bytes[at] != head[0]) continue;
    std::size_t matched = 1;
    while (matched < needed &&
           bytes[at + matched] ==
               (matched < head_size ? head[matched] : tail[matched - head_size])) {
      ++matched;
    }
    if (matched == needed) ++found;
  }
  return found;
}

// Counts the places in writable mappings where `head` is directly followed by
// `tail`; `where`, when given, gets the mapping of each ("[heap]", "[stack]",
// a file, or its address range), so that a failure says where a copy was left.
int occurrences_in_memory(const char* head, const char* tail,
                          std::vector<std::string>* where = nullptr) {
  const std::size_t head_size = std::strlen(head);
  const std::size_t tail_size = std::strlen(tail);
  std::ifstream maps("/proc/self/maps");
  const int mem = open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
  int found = 0;
  std::string line;
  while (std::getline(maps, line)) {
    unsigned long start = 0;
    unsigned long end = 0;
    char perms[5] = {};
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
    if (perms[0] != 'r' || perms[1] != 'w') continue;
    const std::size_t size = end - start;
    // A private mapping outside the heap allocator holds what we read; the
    // sanitizers' terabyte-sized shadow mappings fail here and are skipped.
    void* copy = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (copy == MAP_FAILED) continue;
    // Only pages in memory are read: a page never touched holds zeros, and
    // the sanitizers reserve gigabytes they never touch. (No swap here.)
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident(size / page);
    if (mincore(reinterpret_cast<void*>(start), size, resident.data()) != 0) {
      resident.assign(resident.size(), 1);
    }
    char* bytes = static_cast<char*>(copy);
    for (std::size_t first = 0; first < resident.size();) {
      if ((resident[first] & 1) == 0) {
        ++first;
        continue;
      }
      std::size_t last = first;
      while (last < resident.size() && (resident[last] & 1) != 0) ++last;
      // The system call itself, past the sanitizers' checking wrapper of pread.
      const long read = syscall(SYS_pread64, mem, bytes + first * page, (last - first) * page,
                                static_cast<off_t>(start + first * page));
      if (read > 0) {
        const int here = count_pairs(bytes + first * page, static_cast<std::size_t>(read), head,
                                     head_size, tail, tail_size);
        found += here;
        if (here > 0 && where != nullptr) where->push_back(line);
      }
      first = last;
    }
    munmap(copy, size);
  }
  close(mem);
  return found;
}

// Writes the fake bw's scenario without leaving the secrets in our heap.
// Writes the first `length` bytes of `text` to `path`, then wipes all `size`.
void write_and_wipe(const std::filesystem::path& path, char* text, std::size_t size, int length) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, text, static_cast<std::size_t>(length)), length);
  close(fd);
  wipe_bytes(text, size);
}

void write_scenario(const std::filesystem::path& path) {
  static char text[8192];
  const int length = std::snprintf(
      text, sizeof text,
      R"({"rules":[)"
      R"({"args":["--raw","unlock","--passwordenv","BW_PASSWORD","--nointeraction"],"stdout":"%s%s"},)"
      R"({"args":["status"],"stdout":"{\"status\":\"unlocked\",\"userEmail\":\"me@x.y\"}"},)"
      R"({"args":["sync"],"stdout":""},{"args":["logout"],"stdout":"You have logged out."},)"
      R"({"args":["list","items"],"stdout":"[{\"id\":\"a\",\"name\":\"Mail\",\"login\":{\"password\":\"%s%s\"}},)"
      R"({\"id\":\"b\",\"name\":\"Bank\",\"login\":{\"password\":\"%.*s%s%s%.*s\"}}]"}]})",
      TOKEN_HEAD, TOKEN_TAIL, PASSWORD_HEAD, PASSWORD_TAIL, LONG_FILLER / 10,
      std::string(LONG_FILLER, 'L').c_str(), LONG_HEAD, LONG_TAIL, LONG_FILLER,
      std::string(LONG_FILLER, 'L').c_str());
  write_and_wipe(path, text, sizeof text, length);
}

// The same vault behind a resident serve: a status finds the account locked
// (serve starts), and serve answers the unlock, the sync and the listing.
void write_serve_scenario(const std::filesystem::path& path) {
  static char text[8192];
  const int length = std::snprintf(
      text, sizeof text,
      R"({"rules":[{"args":["status"],"stdout":"{\"status\":\"locked\",\"userEmail\":\"me@x.y\"}"},)"
      R"({"args":["logout"],"stdout":"You have logged out."},)"
      R"({"args":["serve","--hostname","fd+connected://3","--port","8087"],"serve":{)"
      R"("POST /unlock":{"body":{"success":true,"data":{"raw":"%s%s"}}},)"
      R"("POST /sync":{"body":{"success":true,"data":{}}},)"
      R"("POST /lock":{"body":{"success":true,"data":{}}},)"
      R"("GET /list/object/items":{"body":{"success":true,"data":{"object":"list","data":[)"
      R"({"id":"a","name":"Mail","login":{"password":"%s%s"}},)"
      R"({"id":"b","name":"Bank","login":{"password":"%.*s%s%s%.*s"}}]}}}}}]})",
      TOKEN_HEAD, TOKEN_TAIL, PASSWORD_HEAD, PASSWORD_TAIL, LONG_FILLER / 10,
      std::string(LONG_FILLER, 'L').c_str(), LONG_HEAD, LONG_TAIL, LONG_FILLER,
      std::string(LONG_FILLER, 'L').c_str());
  write_and_wipe(path, text, sizeof text, length);
}

class SecretMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTLE_BW_PATH", VANTLE_FAKE_BW, 1);
    setenv("FAKE_BW_SCENARIO", home_.scenario_path().c_str(), 1);
    unsetenv("FAKE_BW_LOG");
    write_scenario(home_.scenario_path());
  }
  void TearDown() override {
    for (const char* name : {"VANTLE_BW_PATH", "FAKE_BW_SCENARIO"}) unsetenv(name);
  }

  Outcome call(const std::string& name, Json args = Json::object()) {
    std::optional<Outcome> answer;
    app_.invoke(name, std::move(args), [&answer](Outcome outcome) { answer = std::move(outcome); });
    host_.drain();
    EXPECT_TRUE(answer.has_value()) << name;
    return answer.value_or(Outcome(nullptr));
  }

  void unlock_and_load() {
    std::string password = std::string(MASTER_HEAD) + MASTER_TAIL;
    Json args = Json::object();
    args["password"] = std::move(password);
    wipe_string(password);
    ASSERT_TRUE(call("bw_unlock", std::move(args)).has_value());
    auto loaded = call("vault_refresh");
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    ASSERT_EQ((*loaded)["item_count"], 2);
  }

  void expect_secrets_gone(const char* path) {
    std::vector<std::string> where;
    EXPECT_EQ(occurrences_in_memory(TOKEN_HEAD, TOKEN_TAIL, &where), 0)
        << "session token after " << path << ", in " << ::testing::PrintToString(where);
    EXPECT_EQ(occurrences_in_memory(PASSWORD_HEAD, PASSWORD_TAIL), 0)
        << "cached password after " << path;
    EXPECT_EQ(occurrences_in_memory(LONG_HEAD, LONG_TAIL), 0) << "long password after " << path;
    EXPECT_EQ(occurrences_in_memory(MASTER_HEAD, MASTER_TAIL), 0)
        << "master password after " << path;
  }

  testing::TestHome home_;
  testing::QueueHost host_;
  App app_{host_};
};

TEST_F(SecretMemoryTest, SignOutExpiryAndQuitLeaveNoCopyBehind) {
  unlock_and_load();
  // The scan sees what the app holds while the vault is open.
  ASSERT_GE(occurrences_in_memory(TOKEN_HEAD, TOKEN_TAIL), 1);
  ASSERT_GE(occurrences_in_memory(PASSWORD_HEAD, PASSWORD_TAIL), 1);
  ASSERT_GE(occurrences_in_memory(LONG_HEAD, LONG_TAIL), 1);
  EXPECT_EQ(occurrences_in_memory(MASTER_HEAD, MASTER_TAIL), 0) << "master password kept";

  ASSERT_TRUE(call("bw_logout").has_value());
  expect_secrets_gone("sign-out");

  unlock_and_load();
  host_.adjustable_clock().advance(std::chrono::hours(24));
  EXPECT_FALSE(call("vault_search", {{"query", "mail"}}).has_value());
  expect_secrets_gone("expiry");

  unlock_and_load();
  app_.quit();
  EXPECT_EQ(host_.exit_code, 0);
  expect_secrets_gone("quit");
}

TEST_F(SecretMemoryTest, ServedByAResidentServeSignOutAndQuitLeaveNoCopyBehind) {
  write_serve_scenario(home_.scenario_path());
  ASSERT_EQ(call("bw_status")->value("status", ""), "locked");
  unlock_and_load();
  ASSERT_GE(occurrences_in_memory(TOKEN_HEAD, TOKEN_TAIL), 1);
  ASSERT_GE(occurrences_in_memory(PASSWORD_HEAD, PASSWORD_TAIL), 1);
  EXPECT_EQ(occurrences_in_memory(MASTER_HEAD, MASTER_TAIL), 0) << "master password kept";

  ASSERT_TRUE(call("bw_logout").has_value());
  expect_secrets_gone("sign-out from serve");

  ASSERT_EQ(call("bw_status")->value("status", ""), "locked");
  unlock_and_load();
  app_.quit();
  expect_secrets_gone("quit with serve");
}

// A page's message carries the master password on unlock: reading it into a
// document must leave nothing behind once the text and the value are wiped.
TEST(SecretMemory, ReadingAMessageLeavesNoCopyOfItsStrings) {
  constexpr const char* HEAD = "canary-message";
  constexpr const char* TAIL = "-pass-8Jd";
  static char text[2048];
  const std::string filler(600, 'M');
  const int length =
      std::snprintf(text, sizeof text, R"({"kind":"invoke","args":{"password":"%.*s%s%s%s"}})", 40,
                    filler.c_str(), HEAD, TAIL, filler.c_str());
  {
    auto document = parse_json_document({text, static_cast<std::size_t>(length)});
    ASSERT_TRUE(document.has_value());
    auto& password = (*document)["args"]["password"].get_ref<std::string&>();
    ASSERT_GE(occurrences_in_memory(HEAD, TAIL), 1) << "the scan sees the document";
    wipe_string(password);
  }
  wipe_bytes(text, sizeof text);
  EXPECT_EQ(occurrences_in_memory(HEAD, TAIL), 0);
}

// An answer carrying a password is written as text for the page; neither
// the writing nor the answer may leave a copy once the text is released.
TEST(SecretMemory, WritingAnAnswerLeavesNoCopyOfItsStrings) {
  constexpr const char* HEAD = "canary-answer";
  constexpr const char* TAIL = "-pass-4Rt";
  std::string password;
  password.reserve(1024);  // built in place: growth would leave copies of our own
  password.append(40, 'A');
  password.append(HEAD);
  password.append(TAIL);
  password.append(std::string(600, 'A'));
  password.append("\"\n");  // escaped on the way out
  {
    Json answer = Json::object();
    answer["ok"] = std::move(password);
    wipe_string(password);
    const SecretString text = dump_and_wipe(answer);
    ASSERT_EQ(occurrences_in_memory(HEAD, TAIL), 1) << "the text alone";
    EXPECT_TRUE(text.view().starts_with(R"({"ok":"AAAA)")) << "the text is JSON";
    EXPECT_TRUE(text.view().ends_with(R"(AA\"\n"})"));
  }
  EXPECT_EQ(occurrences_in_memory(HEAD, TAIL), 0);
}

// Output with invalid UTF-8 is decoded before it is read. The canary sits
// deep in a part nothing keeps (a member the cache ignores, a word that is no
// token), and the invalid bytes come after it: a decoded copy that grew while
// decoding leaves it in the buffer it outgrew, where the reader's own later
// allocations do not reach.
SecretString output_with_invalid_utf8(std::string_view before, std::string_view head,
                                      std::string_view tail, std::string_view after) {
  SecretString text;
  text.reserve(16384);
  text.append(before);
  text.append(head);
  text.append(tail);
  text.append(after);
  for (int i = 0; i < 3000; ++i) text.push_back('\xFF');
  return text;
}

TEST(SecretMemory, DecodingInvalidUtf8LeavesNoCopyInFreedMemory) {
  constexpr const char* HEAD = "canary-decoded";
  constexpr const char* TAIL = "-pass-2Hq";
  {
    // Short strings, so the reader's own buffers stay small.
    std::string history = R"([{"id":"a","name":"Mail","login":{"password":"pw"},"history":[)";
    for (int i = 0; i < 150; ++i) history += R"("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF",)";
    history += '"';
    SecretString listing =
        output_with_invalid_utf8(history, HEAD, TAIL, R"("]},{"id":"b","name":"Bank","extra":")");
    listing.append(R"("}])");
    auto items = parse_listing_output(listing);
    ASSERT_TRUE(items.has_value()) << items.error().message;
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[1].name, "Bank");
  }
  EXPECT_EQ(occurrences_in_memory(HEAD, TAIL), 0) << "listing";

  {
    CliOutput output;
    output.standard_output = output_with_invalid_utf8(
        "CanaryDecodedTokenAAAAAAAAAA== not-a-token-" + std::string(1800, 'F'), HEAD, TAIL, " ");
    output.exit_code = 0;
    auto token = extract_session_token(output);
    ASSERT_TRUE(token.has_value());
    EXPECT_EQ(token->view(), "CanaryDecodedTokenAAAAAAAAAA==");
  }
  EXPECT_EQ(occurrences_in_memory(HEAD, TAIL), 0) << "session token output";
}

}  // namespace
}  // namespace vantle
