// The vault client that starts one `bw` child per call (run_bw.h) and reads
// its output: the way every bw version can be reached, and the fallback of
// the resident client.
#pragma once

#include "bw/vault_client.h"

namespace vantle {

class PerCallClient final : public VaultClient {
 public:
  Result<BwStatus> status(const SecretString* token) override;
  Result<SecretString> unlock(const SecretString& password) override;
  Result<void> sync(const SecretString* token) override;
  Result<SecretString> list_items(const SecretString* token) override;
  Result<void> configure_server(std::string_view address) override;
  Result<void> login_with_api_key(const SecretString& client_id,
                                  const SecretString& client_secret) override;
  Result<SecretString> login_with_password(const PasswordLogin& login) override;
  Result<void> logout() override;
  Result<std::string> version() override;
};

}  // namespace vantle
