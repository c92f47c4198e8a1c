/*
 * Wipes memory through OPENSSL_cleanse, skipping null pointers and empty ranges.
 */
#include "totp/secret_buffer.h"

#include <openssl/crypto.h>

namespace vantle::totp {

void cleanse(void* data, std::size_t size) {
  if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace vantle::totp
