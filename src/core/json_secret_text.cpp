#include "core/json_secret_text.h"

#include <memory>
#include <new>

namespace vantle {
namespace {

class SecretOutput final : public nlohmann::detail::output_adapter_protocol<char> {
 public:
  explicit SecretOutput(SecretString& out) : out_(out) {}
  void write_character(char c) override { out_.append({&c, 1}); }
  void write_characters(const char* s, std::size_t length) override { out_.append({s, length}); }

 private:
  SecretString& out_;
};

using Serializer = nlohmann::detail::serializer<Json>;

}  // namespace

void wipe_strings(Json& value) {
  if (value.is_string()) {
    wipe_string(value.get_ref<std::string&>());
    return;
  }
  if (value.is_structured()) {
    for (Json& element : value) wipe_strings(element);
  }
}

SecretString dump_and_wipe(Json& value) {
  SecretString text;
  text.reserve(256);
  // The serializer escapes strings through a buffer of its own; it lives in
  // storage that is wiped once the serializer is gone.
  alignas(Serializer) unsigned char storage[sizeof(Serializer)];
  auto* serializer = new (storage)
      Serializer(std::make_shared<SecretOutput>(text), ' ', Json::error_handler_t::replace);
  serializer->dump(value, false, false, 0);
  serializer->~Serializer();
  wipe_bytes(storage, sizeof storage);
  wipe_strings(value);
  return text;
}

}  // namespace vantle
