#pragma once
// The RC4 stream cipher: 256-byte state, the usual key schedule and output.
// Encrypting and decrypting are the same operation.
#include <cstddef>
#include <cstdint>

class TRC4 {
 public:
  TRC4() = default;
  TRC4(const void* key, size_t keyLength) { SetKey(key, keyLength); }
  // Runs the key schedule afresh (keyLength 1 to 256 bytes).
  void SetKey(const void* key, size_t keyLength);
  // XORs count bytes in place with the next keystream bytes.
  void Apply(void* data, size_t count);
  // Copies count bytes from source to target XORed with the keystream.
  void Apply(const void* source, void* target, size_t count);
  // Uses up count keystream bytes without output.
  void Skip(size_t count);
  // Writes the first length keystream bytes of two keys to out1 and out2.
  // The two ciphers run interleaved: each step of one waits on its own
  // state's loads and stores, so the pair takes far less time than two made
  // one after the other.
  static void KeyStreamPair(const void* key1, size_t keyLength1, const void* key2, size_t keyLength2,
                            uint8_t* out1, uint8_t* out2, size_t length);

 private:
  uint32_t FS[256] = {};
  uint32_t FI = 0;
  uint32_t FJ = 0;
};
