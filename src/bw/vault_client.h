// Every operation on the vault through bw, behind one interface: the rest of
// the program asks for a status, a session key or the items, and never sees
// how bw was reached (one child per call, or a resident `bw serve`). Each
// call answers as `bw` itself would have, failures included.
//
// All calls but `session_ended` and `shut_down` run on the bw lane: one at a
// time, in call order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/command_error.h"
#include "core/secret_string.h"

namespace vantle {

struct BwStatus {
  std::string status;
  std::optional<std::string> user_email;
  std::optional<std::string> server_url;
};

struct PasswordLogin {
  const SecretString& email;
  const SecretString& password;
  const std::optional<std::string>& method;  // the two-step method's number
  const std::optional<SecretString>& code;   // the two-step code
};

class VaultClient {
 public:
  virtual ~VaultClient() = default;

  // What `bw status` prints, with the session `token` when one is given.
  virtual Result<BwStatus> status(const SecretString* token) = 0;
  // Unlocks with the master password; the key of the new session.
  virtual Result<SecretString> unlock(const SecretString& password) = 0;
  // Fetches the vault from the server. Its failure text carries what bw said.
  virtual Result<void> sync(const SecretString* token) = 0;
  // The decrypted items as bw lists them: one JSON array.
  virtual Result<SecretString> list_items(const SecretString* token) = 0;

  // Points bw at `address` (only while signed out).
  virtual Result<void> configure_server(std::string_view address) = 0;
  virtual Result<void> login_with_api_key(const SecretString& client_id,
                                          const SecretString& client_secret) = 0;
  // Signs in and unlocks; the key of the new session.
  virtual Result<SecretString> login_with_password(const PasswordLogin& login) = 0;
  virtual Result<void> logout() = 0;
  // `bw --version`, as printed.
  virtual Result<std::string> version() = 0;

  // The session ended (sign-out, expiry, lock, screen lock, quit): nothing
  // unlocked of it may stay in any bw process of ours. Any thread; it never
  // waits for bw.
  virtual void session_ended() {}
  // The program ends now: every bw process of ours is stopped before this
  // returns, within a few seconds. Main thread, once.
  virtual void shut_down() {}
};

}  // namespace vantle
