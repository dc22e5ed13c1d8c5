#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillmap::testing {

inline std::string base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

// A minisign key pair made for one test, writing the texts an update
// manifest and the configuration carry (base64 of the whole files).
class MinisignSigner {
 public:
  MinisignSigner() {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  std::string public_key_file() const {
    return base64("untrusted comment: minisign public key\n" + base64("Ed" + id() + bytes(public_key_)) + "\n");
  }

  // `prehashed`: the "ED" form that signs BLAKE2b-512 of the data.
  std::string signature_file(std::string_view data, bool prehashed = true,
                             std::string trusted_comment = "timestamp:1700000000\tfile:update") const {
    std::string message(data);
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash;
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message = bytes(hash);
    }
    const std::string signature = sign(message);
    const std::string global = sign(signature + trusted_comment);
    return base64("untrusted comment: signature from minisign secret key\n" +
                  base64(std::string(prehashed ? "ED" : "Ed") + id() + signature) + "\ntrusted comment: " +
                  trusted_comment + "\n" + base64(global) + "\n");
  }

 private:
  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& a) {
    return std::string(a.begin(), a.end());
  }
  std::string id() const { return bytes(key_id_); }
  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature;
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key_.data());
    return bytes(signature);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_;
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_;
  std::array<unsigned char, 8> key_id_;
};

}  // namespace quillmap::testing
